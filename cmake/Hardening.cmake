# Debian's hardening flags (what dpkg-buildflags gives a package): stack protector, fortified C
# library calls where the build is optimised, and a read-only relocation table bound at start-up.
# Off for the sanitizer and fuzzing builds, which bring their own checks.
# Included from the top-level CMakeLists.txt before any target.

option(SORVENA_HARDENING "Build with Debian's hardening flags" ON)
if(SORVENA_HARDENING AND NOT SORVENA_SANITIZE AND NOT SORVENA_FUZZ)
    add_compile_options(-fstack-protector-strong
        "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
    add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
