// What a font file says about itself: the facts of one face, embedding permissions in
// words and classes, the reason a file gives no faces, and a family's duplicate styles.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "catalog/cache.h"
#include "catalog/facts.h"
#include "catalog/scan.h"

using namespace quirelle::catalog;
namespace fs = std::filesystem;

namespace {

// Builds a path below the fixture directory, which the build defines. Existence is not checked,
// and tests pass missing names too.
std::string fixture(const std::string& name) {
    return std::string(QUIRELLE_FIXTURE_FONTS) + "/" + name;
}

}  // namespace

// The low bits of fsType decide the class, while 0x0100 (no subsetting) and 0x0200 (bitmaps only)
// add to the words and leave the class alone.
TEST(Embedding, FsTypeInWordsAndClass) {
    struct Case {
        std::optional<uint16_t> fs_type;
        Embedding embedding;
        const char* words;  // for a present fsType
    };
    // 0x0302 is 0x0002 + 0x0100 + 0x0200, so the words have three parts, in that order. 0x000C
    // sets both 4 and 8, and editable wins as the freer of the two; 0x0006 sets 2 and 4, and
    // preview wins over restricted.
    for (const Case& c : {
             Case{0x0000, Embedding::Installable, "Installable"},
             Case{0x0002, Embedding::Restricted, "Restricted (no embedding)"},
             Case{0x0004, Embedding::PreviewPrint, "Preview & print"},
             Case{0x0008, Embedding::Editable, "Editable"},
             Case{0x0104, Embedding::PreviewPrint, "Preview & print, no subsetting"},
             Case{0x0200, Embedding::Installable, "Installable, bitmap embedding only"},
             Case{0x0302, Embedding::Restricted,
                  "Restricted (no embedding), no subsetting, bitmap embedding only"},
             // Several of bits 1-3 (fonts before OS/2 version 3): the least restrictive.
             Case{0x000C, Embedding::Editable, "Editable"},
             Case{0x0006, Embedding::PreviewPrint, "Preview & print"},
             Case{0x000E, Embedding::Editable, "Editable"},
             Case{0x0001, Embedding::Installable, "Installable"},  // reserved bit 0
             Case{std::nullopt, Embedding::Unknown, nullptr},
         }) {
        // An absent fsType has its own class, Unknown, and is not treated as 0, which would mean
        // installable. In a failure message it is printed as -1.
        EXPECT_EQ(embedding_class(c.fs_type), c.embedding) << (c.fs_type ? *c.fs_type : -1);
        // embedding_words takes a plain value, so the absent case must be left out. Its words are
        // a null pointer and must not be compared.
        if (c.fs_type) {
            EXPECT_EQ(embedding_words(*c.fs_type), c.words) << *c.fs_type;
        }
    }
    EXPECT_EQ(embedding_name(Embedding::Unknown), "Unknown");
}

TEST(FaceFacts, FsTypeOfEachFixture) {
    struct Case {
        const char* file;
        std::optional<uint16_t> fs_type;
    };
    // The raw value is expected, not a cleaned one: 0x000C keeps both bits here, and choosing
    // between them is left to embedding_class.
    for (const Case& c : {Case{"rights/fstype-0000.ttf", 0x0000}, Case{"rights/fstype-0002.ttf", 0x0002},
                          Case{"rights/fstype-0004.ttf", 0x0004}, Case{"rights/fstype-0008.ttf", 0x0008},
                          Case{"rights/fstype-0104.ttf", 0x0104}, Case{"rights/fstype-0200.ttf", 0x0200},
                          Case{"rights/fstype-000c.ttf", 0x000C}, Case{"rights/no-os2.ttf", std::nullopt},
                          // OS/2 cut to 32 bytes still holds fsType at 8.
                          Case{"os2-without-panose.ttf", 0x0004}}) {
        const auto facts = face_facts(fixture(c.file), 0);
        // The assertion has to come before the dereference below, since face_facts gives an empty
        // optional when it cannot read the face.
        ASSERT_TRUE(facts) << c.file;
        EXPECT_EQ(facts->fs_type, c.fs_type) << c.file;
        // The scan reads the same field into the face's record.
        const auto faces = iter_faces(fixture(c.file), {});
        // The same field is reached by two paths, face_facts and the scan, and both must agree. An
        // absent value must stay absent in the scan's record as well.
        ASSERT_EQ(faces.size(), 1u) << c.file;
        EXPECT_EQ(faces[0].fs_type, c.fs_type) << c.file;
    }
}

// The whole structure is compared at once. A field not set in want must keep its default value,
// such as variable staying false, so a new field in FaceFacts takes part in this test as soon as
// equality covers it.
TEST(FaceFacts, EveryDeclaredField) {
    const std::string path = fixture("rights/fstype-0000.ttf");
    const auto facts = face_facts(path, 0);
    ASSERT_TRUE(facts);
    FaceFacts want;
    want.full_name = "Quirelle Rights Regular";
    want.postscript_name = "QuirelleRights-Regular";
    want.version = "Version 1.002";
    want.designer = "A. Maker";
    want.designer_url = "https://maker.example";
    want.vendor_id = "QRL";
    want.manufacturer = "Quirelle Test Foundry";
    want.vendor_url = "https://foundry.example";
    want.copyright = "Copyright 2024 Quirelle Test Foundry";
    want.trademark = "Quirelle is a trademark";
    want.description = "A face for tests";
    want.license = "This Font Software is licensed under the SIL Open Font License, Version 1.1. "
                   "This license is available with a FAQ at: https://openfontlicense.org";
    want.license_url = "https://openfontlicense.org";
    want.fs_type = 0;
    want.format = "TrueType";
    want.face_index = 0;
    want.face_count = 1;
    // Size and modification time are asked of the file system, because fixed numbers would break
    // whenever the fixture is rebuilt or copied.
    want.file_size = fs::file_size(path);
    want.modified = file_mtime(path);
    EXPECT_EQ(*facts, want);
}

TEST(FaceFacts, FormatCollectionVariableAndDamage) {
    struct Case {
        std::string path;
        unsigned index;
        const char* full_name;
        const char* format;
        bool variable;
        unsigned face_count;
        std::optional<uint16_t> fs_type;
        const char* vendor;
    };
    // The fixtures declare no full name, fontTools' fsType 4 and vendor "????".
    std::vector<Case> cases = {
        {fixture("quirelle-trio.ttc"), 2, "", "TrueType", false, 3, 4, "????"},
        {fixture("quirelle-flex-variable.ttf"), 0, "", "TrueType", true, 1, 4, "????"},
        // The name table is damaged: its fields are empty, the others stay.
        {fixture("broken-name-table.ttf"), 0, "", "TrueType", false, 1, 4, "????"},
    };
    const std::string noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
    const std::string cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const std::string c059 = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
    // Each system font is tested just when its file exists, so a machine without them runs the
    // three fixture cases and reports no skip.
    if (fs::exists(noto)) cases.push_back({noto, 0, "Noto Sans Regular", "TrueType", false, 1, 0, "GOOG"});
    if (fs::exists(cjk)) cases.push_back({cjk, 2, "Noto Sans CJK SC", "CFF", false, 10, 0, "GOOG"});
    if (fs::exists(c059)) cases.push_back({c059, 0, "C059-Roman", "CFF", false, 1, 0x0004, "UKWN"});
    for (const Case& c : cases) {
        const auto facts = face_facts(c.path, c.index);
        ASSERT_TRUE(facts) << c.path;
        EXPECT_EQ(facts->full_name, c.full_name) << c.path;
        EXPECT_EQ(facts->format, c.format) << c.path;
        EXPECT_EQ(facts->variable, c.variable) << c.path;
        EXPECT_EQ(facts->face_index, c.index) << c.path;
        EXPECT_EQ(facts->face_count, c.face_count) << c.path;
        EXPECT_EQ(facts->fs_type, c.fs_type) << c.path;
        EXPECT_EQ(facts->vendor_id, c.vendor) << c.path;
    }
    // All three failures give an empty optional: content that is no font, an index one past the
    // trio's last face, and a missing file.
    EXPECT_FALSE(face_facts(fixture("not-a-font.ttf"), 0));
    EXPECT_FALSE(face_facts(fixture("quirelle-trio.ttc"), 3));
    EXPECT_FALSE(face_facts(fixture("no-such-file.ttf"), 0));
}

TEST(ReadFaces, WhyAFileGaveNoFaces) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/quirelle-problems-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is returned and read by anyone.
    const auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    // Holds the complete bytes of a sound font. In the locked file below, the permissions are then
    // the one reason why reading fails.
    std::string head;
    {
        std::ifstream in(fixture("marlowe-text-regular.ttf"), std::ios::binary);
        head.assign(std::istreambuf_iterator<char>(in), {});
    }
    struct Case {
        std::string path;
        std::optional<Problem> problem;
        size_t faces;
    };
    // A file too short for a signature, such as "ab", is Unsupported, while one of zero bytes is
    // Empty. The hollow collection has a valid signature and version but a count of 0 faces, which
    // makes it Damaged. So is the font with the broken name table, although face_facts still
    // returns its other fields.
    std::vector<Case> cases = {
        {fixture("marlowe-text-regular.ttf"), std::nullopt, 1},
        {put("empty.ttf", ""), Problem::Empty, 0},
        {fixture("not-a-font.ttf"), Problem::Unsupported, 0},
        {put("font.woff", "wOFF" + std::string(40, '\0')), Problem::Unsupported, 0},
        {put("short.ttf", "ab"), Problem::Unsupported, 0},
        {fixture("truncated.ttf"), Problem::Damaged, 0},
        {fixture("broken-name-table.ttf"), Problem::Damaged, 0},
        {put("hollow.ttc", std::string("ttcf\0\1\0\0\0\0\0\0", 12)), Problem::Damaged, 0},
        {(dir / "missing.ttf").string(), Problem::Unreadable, 0},
    };
    // A directory with a font's extension must be reported as unreadable and not be taken for an
    // empty or unsupported file.
    fs::create_directory(dir / "folder.ttf");
    cases.push_back({(dir / "folder.ttf").string(), Problem::Unreadable, 0});
    if (::geteuid() != 0) {  // the superuser reads what permissions forbid
        const std::string locked = put("locked.ttf", head);
        fs::permissions(locked, fs::perms::none);
        cases.push_back({locked, Problem::Unreadable, 0});
    }
    // A problem and faces exclude each other in these cases: the sound file has one face and no
    // problem, and each of the others has a problem and no faces.
    for (const Case& c : cases) {
        const FileFaces read = read_faces(c.path, {});
        EXPECT_EQ(read.problem, c.problem) << c.path;
        EXPECT_EQ(read.faces.size(), c.faces) << c.path;
    }
    EXPECT_EQ(problem_words(Problem::Unsupported), "Not a font file this program reads");

    // read_files reports them in file order, beside the faces of the sound ones.
    std::vector<FileProblem> problems;
    // Entries 1 and 2 are the empty file and the one that is no font. The three faces of the
    // collection must arrive in spite of them, and the problems go into the vector passed by
    // pointer.
    const auto faces = read_files({fixture("quirelle-trio.ttc"), cases[1].path, cases[2].path},
                                  {}, {}, 2, &problems);
    EXPECT_EQ(faces.size(), 3u);
    EXPECT_EQ(problems, (std::vector<FileProblem>{{cases[1].path, Problem::Empty},
                                                  {cases[2].path, Problem::Unsupported}}));
    // The locked file goes too: removing a file needs rights on its directory, not on the file
    // itself.
    fs::remove_all(dir);
}

// A style counts as duplicate when it occurs in more than one file. Style names and paths are both
// compared without regard to case.
TEST(Duplicates, StylesFromMoreThanOneFile) {
    FamilyRecord family;
    family.name = "Vesta";
    // Regular comes from three different paths and is reported. The two Bold paths differ just in
    // case, so they count as one file, and the two Italic faces share one collection.
    family.faces = {{"Regular", "/a/Vesta-Regular.ttf", 0, "Vesta Regular"},
                    {"Bold", "/a/Vesta-Bold.ttf", 0, "Vesta Bold"},
                    {"regular", "/b/vesta.ttf", 0, "Vesta Regular"},
                    {"Italic", "/a/Vesta.ttc", 0, "Vesta Italic"},
                    {"Italic", "/a/Vesta.ttc", 1, "Vesta Italic"},  // one file: no duplicate
                    {"Bold", "/A/VESTA-BOLD.TTF", 0, "Vesta Bold"},  // the same path compared
                    {"REGULAR", "/c/Vesta.otf", 0, "Vesta Regular"}};
    // The group carries the spelling of its first face, "Regular", and lists its faces in the
    // order of the family: 0, 2 and 6.
    const std::vector<DuplicateStyle> want = {
        {"Regular", {family.faces[0], family.faces[2], family.faces[6]}}};
    EXPECT_EQ(duplicate_faces(family), want);
    // The first two faces are left, one Regular and one Bold, so no style occurs twice.
    family.faces.resize(2);
    EXPECT_TRUE(duplicate_faces(family).empty());
}

// Across faces the most restrictive one decides, the opposite of the rule for several bits within
// one fsType.
TEST(FamilyEmbedding, MostRestrictiveFace) {
    CatalogFacts facts;
    // Each row is path, face index and fsType. The rows are out of order, b before a and index 1
    // before 0, and sort() runs before the lookups.
    facts.faces = {{"/f/b.ttf", 0, 0x0008}, {"/f/a.ttf", 1, 0x0002}, {"/f/a.ttf", 0, 0x0000},
                   {"/f/c.ttf", 0, std::nullopt}, {"/f/d.ttf", 0, 0x0004}};
    facts.sort();
    // Builds a family from path and index pairs. Those two identify a face in the facts, so the
    // style is the same for all and the full name stays empty.
    const auto family = [](std::vector<std::pair<std::string, int>> refs) {
        FamilyRecord f;
        for (auto& [path, index] : refs) f.faces.push_back({"Regular", path, index, ""});
        return f;
    };
    struct Case {
        FamilyRecord family;
        Embedding want;
    };
    // Editable with preview gives preview, 0x0004 being stricter than 0x0008. An unknown face
    // outweighs an installable one, since the family cannot be called free to embed, but a
    // restricted face outweighs the unknown. A face with no row in the facts counts like one
    // without fsType, and a family without faces is Unknown.
    for (const Case& c : {
             Case{family({{"/f/a.ttf", 0}}), Embedding::Installable},
             Case{family({{"/f/a.ttf", 0}, {"/f/b.ttf", 0}}), Embedding::Editable},
             Case{family({{"/f/b.ttf", 0}, {"/f/d.ttf", 0}}), Embedding::PreviewPrint},
             Case{family({{"/f/a.ttf", 0}, {"/f/a.ttf", 1}, {"/f/c.ttf", 0}}), Embedding::Restricted},
             Case{family({{"/f/a.ttf", 0}, {"/f/c.ttf", 0}}), Embedding::Unknown},
             Case{family({{"/f/a.ttf", 0}, {"/f/unknown.ttf", 0}}), Embedding::Unknown},
             Case{family({}), Embedding::Unknown},
         }) {
        EXPECT_EQ(family_embedding(facts, c.family), c.want) << c.family.faces.size();
    }
}
