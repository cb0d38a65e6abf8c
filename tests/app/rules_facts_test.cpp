// The facts' texts: sizes, formats, the licence's first lines, the problems' summary and list.

#include <gtest/gtest.h>

#include "rules/facts_text.h"

using namespace quirelle;
using namespace quirelle::rules;

// Turns the plain values of a face's facts into the words shown to the user and compares them
// exactly. Sizes use steps of 1024 with one decimal, so 3 MB and 200 KB, about 3.195 MB, reads
// "3.2 MB". Face indexes count from zero, but the text counts from one. Missing values either get
// a phrase of their own or lose their row, depending on the text.
TEST(FactsText, SizesFormatsAndLines) {
    EXPECT_EQ(size_text(1), "1 byte");
    EXPECT_EQ(size_text(1023), "1023 bytes");
    EXPECT_EQ(size_text(1024), "1.0 KB");
    EXPECT_EQ(size_text(3 * 1024 * 1024 + 200 * 1024), "3.2 MB");

    catalog::FaceFacts f;
    f.format = "CFF2";
    f.variable = true;
    f.face_index = 1;
    f.face_count = 4;
    EXPECT_EQ(format_text(f), "CFF2 outlines · variable · face 2 of 4");
    f = {};
    f.format = "Bitmap only";
    EXPECT_EQ(format_text(f), "Bitmap only");
    f.format.clear();
    EXPECT_EQ(format_text(f), "No outlines");

    EXPECT_EQ(embedding_text(std::nullopt), "Not declared");
    // The value combines two bits: 0x0004 for preview and print, and 0x0100 for no subsetting. An
    // absent value is not the same as zero and reads "Not declared".
    EXPECT_EQ(embedding_text(0x0104), "Preview & print, no subsetting");

    EXPECT_EQ(first_lines("one", 3), (std::pair<std::string, bool>{"one", false}));
    // The flag says whether real text was left out. A closing line break or trailing blank lines
    // don't count as more, and a carriage return before a break is removed.
    EXPECT_EQ(first_lines("a\nb\nc\n", 3), (std::pair<std::string, bool>{"a\nb\nc", false}));
    EXPECT_EQ(first_lines("a\nb\r\nc\nd", 2), (std::pair<std::string, bool>{"a\nb", true}));
    EXPECT_EQ(first_lines("a\nb\n\n  \n", 2), (std::pair<std::string, bool>{"a\nb", false}));
    // One long paragraph is cut at a space, never inside a character.
    EXPECT_EQ(first_lines("aaa bbb ccc", 3, 8), (std::pair<std::string, bool>{"aaa bbb…", true}));
    // The last argument limits bytes: each é takes two, so a limit of 3 has room for only one
    // whole character before the ellipsis.
    EXPECT_EQ(first_lines("ééééé", 3, 3), (std::pair<std::string, bool>{"é…", true}));
}

TEST(FactsText, RowsLeaveOutWhatTheFaceDoesNotSay) {
    catalog::FaceFacts f;
    f.version = "Version 2.001";
    f.vendor_id = "UKWN";
    f.manufacturer = "Foundry";
    f.fs_type = 0x0002;
    f.format = "TrueType";
    f.file_size = 2048;
    const auto rows = facts_rows(f, "/fonts/a.ttf");
    std::vector<std::string> labels;
    for (const auto& [label, value] : rows) labels.push_back(label);
    // Only filled-in facts make rows, in this fixed order. The manufacturer has no row of its own
    // but joins the vendor code.
    EXPECT_EQ(labels, (std::vector<std::string>{"Version", "Vendor", "Embedding", "Format", "File",
                                                "Size"}));
    EXPECT_EQ(rows[1].second, "UKWN · Foundry");
    EXPECT_EQ(rows[2].second, "Restricted (no embedding)");
}

TEST(FactsText, CopiesEmbeddingAndProblems) {
    EXPECT_EQ(copy_line("Version 1.0", "/a/b/c.ttf", 2048, true),
              "Version 1.0 · /a/b · 2.0 KB · used by the system");
    EXPECT_EQ(copy_line("", "/a/c.ttf", 10, false), "No version · /a · 10 bytes");
    // An embedding right that restricts nothing worth saying gives an empty note, just as zero
    // problems give an empty summary.
    EXPECT_EQ(embedding_note(catalog::Embedding::Editable), "");
    EXPECT_NE(embedding_note(catalog::Embedding::Restricted).find("Restricted (no embedding)"),
              std::string::npos);
    EXPECT_EQ(problems_summary(0), "");
    EXPECT_EQ(problems_summary(1), "1 file could not be read");
    EXPECT_EQ(problems_summary(3), "3 files could not be read");
    // One problem per line, the reason first, then a tab and the path, with a line break after the
    // last one as well.
    EXPECT_EQ(problems_text({{"/f/x.ttf", catalog::Problem::Empty},
                             {"/f/y.otf", catalog::Problem::Unsupported}}),
              "Empty file\t/f/x.ttf\nNot a font file this program reads\t/f/y.otf\n");
}
