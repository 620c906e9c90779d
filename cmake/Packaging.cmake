# Desktop integration (launcher, icon, software-centre entry, man page), the licence, and the
# Debian package built by `cpack -G DEB`.
# Included from the top-level CMakeLists.txt after GNUInstallDirs.

set(SORVENA_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

install(FILES ${SORVENA_PACKAGING_DIR}/sorvena.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SORVENA_PACKAGING_DIR}/sorvena.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${SORVENA_PACKAGING_DIR}/io.github.sorvena.Sorvena.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# LICENSE in Debian's machine-readable copyright format, where Debian keeps it (not DOCDIR, which
# would carry the project's capitalised name).
install(FILES ${SORVENA_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorvena)

# Debian ships man pages gzipped; -n keeps the archive free of a time stamp.
find_program(SORVENA_GZIP gzip REQUIRED)
set(SORVENA_MAN_PAGE ${PROJECT_BINARY_DIR}/man/sorvena.1)
add_custom_command(
    OUTPUT ${SORVENA_MAN_PAGE}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${SORVENA_PACKAGING_DIR}/sorvena.1 ${SORVENA_MAN_PAGE}
    COMMAND ${SORVENA_GZIP} -9nf ${SORVENA_MAN_PAGE}
    DEPENDS ${SORVENA_PACKAGING_DIR}/sorvena.1
    VERBATIM)
add_custom_target(sorvena_man_page ALL DEPENDS ${SORVENA_MAN_PAGE}.gz)
install(FILES ${SORVENA_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvena)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
    "Sorvena maintainers <maintainers@sorvena.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "learn chords on a piano keyboard")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary first as the synopsis and indents this as a control field wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Sorvena draws a four-octave piano keyboard, lights the keys played on a MIDI
keyboard or on the computer keyboard, and names the notes and the chord they
form, in any inversion. It sounds them as sine tones or through a SoundFont,
records and plays back, saves and loads MIDI files and renders WAV files.

Its texts are Polish.")
# Built on Debian 12, for Debian 12: the floors are the versions built against. Every library the
# binary links must be named here (tests/e2e/package_test.py checks it).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.36), libstdc++6 (>= 12), libgcc-s1 (>= 12), libsdl2-2.0-0 (>= 2.26), libsdl2-ttf-2.0-0 (>= 2.20), libx11-6 (>= 2:1.8), libfluidsynth3 (>= 2.3), librtmidi6 (>= 5.0), libglib2.0-0 (>= 2.74), libsqlite3-0 (>= 3.40), libpugixml1v5 (>= 1.13), libzip4 (>= 1.7), libjack-jackd2-0 (>= 1.9) | libjack-0.125, fonts-liberation, fonts-oflb-euterpe, zenity")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fluid-soundfont-gm")
include(CPack)
