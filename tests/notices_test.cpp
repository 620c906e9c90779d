// The notice row: what it shows, for how long, and how a long text is shortened.
#include "tests/test_support.hpp"
#include "ui/notices.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Notices, ShowTheLatestForAFewSecondsFromItsFirstFrame) {
    EXPECT_EQ(notice_shown(1000), "");
    post_notice(NoticeKind::Success, "pierwszy");
    post_notice(NoticeKind::Failure, "Nie udalo sie zapisac pliku /tmp/a.mid: brak miejsca");
    // Posting takes no time, so this first call starts the count at 50000; the last moment shown
    // is 50000 + NOTICE_MS - 1.
    EXPECT_EQ(notice_shown(50000), "Nie udalo sie zapisac pliku /tmp/a.mid: brak miejsca");
    EXPECT_EQ(notice_shown(50000 + NOTICE_MS - 1),
              "Nie udalo sie zapisac pliku /tmp/a.mid: brak miejsca");
    EXPECT_EQ(notice_shown(50000 + NOTICE_MS), "");
    EXPECT_EQ(notice_shown(50000), "") << "an expired notice does not come back";
}

TEST(Notices, FailuresAndSuccessesHaveTheirColours) {
    DrawList list;
    post_notice(NoticeKind::Failure, "zle");
    add_notice(list, 10);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, DrawCommand::Kind::FillRect); // the strip under the text
    const DrawColor failure = list[1].color;
    list.clear();
    // Both frames are drawn at time 10, so the failure is replaced by the newer post, not by
    // expiring.
    post_notice(NoticeKind::Success, "dobrze");
    add_notice(list, 10);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_NE(list[1].color, failure);
    EXPECT_EQ(list[1].font, DrawFont::Small);
}

TEST(Notices, LongTextsKeepTheirEndAndWholeLetters) {
    EXPECT_EQ(fit_notice("krotki", 20), "krotki");
    const std::string path =
        "Wyeksportowano melodie do pliku /home/ala/Muzyka/ćwiczenia/nagranie.mid";
    const std::string fitted = fit_notice(path, 40);
    EXPECT_NE(fitted.find("..."), std::string::npos);
    // The file name is 12 bytes, all ASCII, so a byte offset is enough here.
    EXPECT_EQ(fitted.substr(fitted.size() - 12), "nagranie.mid");
    EXPECT_EQ(fitted.rfind("Wyeksp", 0), 0u);
    std::size_t letters = 0;
    // Counts the bytes that do not continue a UTF-8 letter (10xxxxxx), so the two bytes of ć count
    // once: the limit of 40 is in letters, not bytes.
    for (unsigned char c : fitted)
        letters += (c & 0xC0) != 0x80 ? 1 : 0;
    EXPECT_EQ(letters, 40u);
    // A cut never splits a two-byte letter.
    const std::string polish =
        fit_notice(std::string(30, 'a') + "ąćęłńóśźż" + std::string(30, 'b'), 20);
    // A lead byte (11xxxxxx) must be followed by a continuation byte; a cut inside ą would leave
    // its lead byte next to a dot or a plain letter.
    for (std::size_t i = 0; i + 1 < polish.size(); ++i)
        EXPECT_FALSE((static_cast<unsigned char>(polish[i]) & 0xC0) == 0xC0 &&
                     (static_cast<unsigned char>(polish[i + 1]) & 0xC0) != 0x80);
}

} // namespace
