// Collecting install candidates: files, folders and zip archives, each font read by the
// face reader before it is offered.

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "catalog/face.h"
#include "install.h"
#include "install_internal.h"
#include "text.h"
#include "walk.h"

namespace quirelle::install {

namespace fs = std::filesystem;

namespace {

// Thrown through the walk when the progress callback asks to stop.
struct Stopped {};

// Counts what is read and asks the caller before each.
struct Reporter {
    const CollectProgress& progress;
    std::size_t read = 0;
    std::stop_token stop = {};
    CollectLimits limits = {};
    std::uint64_t unpacked = 0;  // bytes unpacked from archive members so far
    void before(const std::string& source) {
        check();
        if (progress && !progress(read, source)) throw Stopped{};
        ++read;
    }
    bool stop_asked(const std::string& source) const {
        return stop.stop_requested() || (progress && !progress(read, source));
    }
    // Between files, between members and inside long reads: a stop request ends the walk
    // within one read chunk.
    void check() const {
        if (stop.stop_requested()) throw Stopped{};
    }
};

constexpr std::size_t kChunk = 1 << 20;

fs::path to_path(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string to_text(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

enum class Kind { Font, Web, Archive, Other };

// By the extension of the last component ('/' or '\' separated, as archive members use
// either), letter case ignored.
Kind kind_of(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return Kind::Other;
    if (walk::has_font_extension(name)) return Kind::Font;
    const std::string ext = text::lower_ascii(name.substr(dot));
    if (ext == ".woff" || ext == ".woff2") return Kind::Web;
    if (ext == ".zip") return Kind::Archive;
    return Kind::Other;
}

Candidate declined(std::string source, std::string name, std::string path, const char* reason) {
    Candidate c;
    c.source = std::move(source);
    c.name = std::move(name);
    c.path = std::move(path);
    c.declined = reason;
    return c;
}

// Fills in what the face reader finds in the bytes; no face, or a face that does not
// really open, declines the candidate.
void read_faces(Candidate& c, const std::string& bytes, const catalog::CategoryHints& hints) {
    c.size = bytes.size();
    c.digest = digest_of(bytes);
    try {
        const catalog::FontFile file = catalog::FontFile::from_bytes(bytes);
        if (file.face_count() > 0) {
            // The name decides whether a collection's later faces are read, as in a scan.
            c.faces = catalog::iter_faces(file, c.name, hints);
            if (!c.faces.empty()) {
                const catalog::Face face(file, 0);
                c.cff = face.has_table("CFF ") || face.has_table("CFF2");
            }
        }
    } catch (const std::exception&) {
        c.faces.clear();
    }
    for (catalog::FaceRecord& face : c.faces) face.path = c.source;
    if (c.faces.empty()) {
        c.declined = DECLINED_DAMAGED;
        return;
    }
    // The reader is lenient field by field: a font cut short still yields a family named
    // after its file. What is installed must open and draw.
    std::vector<unsigned> indexes;
    for (const catalog::FaceRecord& face : c.faces)
        if (std::find(indexes.begin(), indexes.end(), unsigned(face.index)) == indexes.end())
            indexes.push_back(unsigned(face.index));
    if (std::string damage = font_damage(bytes, indexes); !damage.empty()) {
        c.faces.clear();
        c.declined = std::move(damage);
    }
}

// The whole file in chunks, asking about a stop between them; nothing when it cannot be
// read or is larger than the limit.
std::optional<std::string> read_file(const std::string& path, const Reporter& report) {
    std::error_code ec;
    const auto size = fs::file_size(to_path(path), ec);
    if (ec || size > report.limits.font_bytes) return std::nullopt;
    std::ifstream in(to_path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes(size, '\0');
    for (std::uint64_t done = 0; done < size;) {
        report.check();
        const auto n = std::min<std::uint64_t>(kChunk, size - done);
        in.read(bytes.data() + done, std::streamsize(n));
        if (static_cast<std::uint64_t>(in.gcount()) != n) return std::nullopt;
        done += n;
    }
    return bytes;
}

Candidate from_file(const std::string& path, const catalog::CategoryHints& hints,
                    Reporter& report) {
    report.check();
    const std::string name = to_text(to_path(path).filename());
    switch (kind_of(name)) {
        case Kind::Web:
            return declined(path, name, path, DECLINED_WEB);
        case Kind::Other:
        case Kind::Archive:
            return declined(path, name, path, DECLINED_TYPE);
        case Kind::Font:
            break;
    }
    std::error_code ec;
    if (fs::file_size(to_path(path), ec) > report.limits.font_bytes && !ec)
        return declined(path, name, path, DECLINED_TOO_LARGE);
    report.before(path);
    const auto bytes = read_file(path, report);
    if (!bytes) return declined(path, name, path, DECLINED_UNREADABLE);
    Candidate c;
    c.source = path;
    c.name = name;
    c.path = path;
    read_faces(c, *bytes, hints);
    return c;
}

using ZipArchive = std::unique_ptr<zip_t, int (*)(zip_t*)>;
using ZipFile = std::unique_ptr<zip_file_t, int (*)(zip_file_t*)>;

ZipArchive open_zip(const std::string& path) {
    int error = 0;
    return ZipArchive(zip_open(path.c_str(), ZIP_RDONLY, &error), zip_close);
}

enum class ReadEnd { Whole, Failed, TooLarge, Budget };

// Reads a member to its end rather than trusting the stated size, never past `limit`
// bytes; every chunk unpacked counts against `*budget` when given (whole or not).
ReadEnd read_to_end(zip_file_t* file, std::uint64_t limit, std::string& bytes,
                    std::uint64_t* budget, const Reporter* report) {
    std::string buffer(std::size_t(64 << 10), '\0');
    for (;;) {
        if (report) report->check();
        const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got < 0) return ReadEnd::Failed;
        if (got == 0) return ReadEnd::Whole;
        if (budget) {
            if (std::uint64_t(got) > *budget) return ReadEnd::Budget;
            *budget -= std::uint64_t(got);
        }
        if (bytes.size() + std::uint64_t(got) > limit) return ReadEnd::TooLarge;
        bytes.append(buffer, 0, std::size_t(got));
    }
}

// Resource forks and folder metadata a Mac adds to the zips it makes.
bool mac_metadata(std::string_view member) {
    if (member.starts_with("__MACOSX/")) return true;
    const size_t slash = member.find_last_of("/\\");
    const std::string_view base =
        slash == std::string_view::npos ? member : member.substr(slash + 1);
    return base.starts_with("._") || base == ".DS_Store";
}

void from_archive(const std::string& path, const catalog::CategoryHints& hints, Reporter& report,
                  std::vector<Candidate>& out) {
    const std::string archive_name = to_text(to_path(path).filename());
    const ZipArchive archive = open_zip(path);
    if (!archive) {
        out.push_back(declined(path, archive_name, path, DECLINED_ARCHIVE));
        return;
    }
    const zip_int64_t n = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        report.check();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 ||
            !(st.valid & ZIP_STAT_NAME))
            continue;
        const std::string member = st.name;
        if (member.empty() || member.back() == '/' || mac_metadata(member)) continue;
        const std::string source = path + "!" + member;
        switch (kind_of(member)) {
            case Kind::Web:
                out.push_back(declined(source, member, {}, DECLINED_WEB));
                continue;
            case Kind::Archive:
                out.push_back(declined(source, member, {}, DECLINED_NESTED));
                continue;
            case Kind::Other:
                out.push_back(declined(source, member, {}, DECLINED_TYPE));
                continue;
            case Kind::Font:
                break;
        }
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
            out.push_back(declined(source, member, {}, DECLINED_ENCRYPTED));
            continue;
        }
        const std::uint64_t budget = report.limits.archive_bytes - report.unpacked;
        if (st.valid & ZIP_STAT_SIZE) {
            if (st.size > report.limits.font_bytes) {
                out.push_back(declined(source, member, {}, DECLINED_TOO_LARGE));
                continue;
            }
            if (st.size > budget) {
                out.push_back(declined(source, member, {}, DECLINED_ARCHIVE_TOO_LARGE));
                continue;
            }
        }
        report.before(source);
        const ZipFile file(zip_fopen_index(archive.get(), zip_uint64_t(i), 0), zip_fclose);
        if (!file) {
            out.push_back(declined(source, member, {}, DECLINED_UNREADABLE));
            continue;
        }
        std::string bytes;
        if (st.valid & ZIP_STAT_SIZE) bytes.reserve(std::size_t(st.size));
        std::uint64_t left = budget;
        const ReadEnd end = read_to_end(file.get(), report.limits.font_bytes, bytes, &left, &report);
        report.unpacked += budget - left;
        if (end != ReadEnd::Whole) {
            out.push_back(declined(source, member, {},
                                   end == ReadEnd::Failed     ? DECLINED_UNREADABLE
                                   : end == ReadEnd::TooLarge ? DECLINED_TOO_LARGE
                                                              : DECLINED_ARCHIVE_TOO_LARGE));
            continue;
        }
        // Only where it is and what it was: the bytes are read again when installed.
        Candidate c;
        c.source = source;
        c.name = member;
        c.archive = path;
        c.member = zip_uint64_t(i);
        read_faces(c, bytes, hints);
        out.push_back(std::move(c));
    }
}

void from_path(const std::string& path, const catalog::CategoryHints& hints, Reporter& report,
               std::vector<Candidate>& out) {
    std::error_code ec;
    const fs::file_status st = fs::status(to_path(path), ec);
    if (ec || !fs::exists(st)) {
        out.push_back(declined(path, to_text(to_path(path).filename()), path, DECLINED_UNREADABLE));
        return;
    }
    if (fs::is_directory(st)) {
        // Links out of the dropped folder are not followed, and one drop offers a bounded
        // number of files: a folder linking to "/" would offer the whole machine.
        walk::Options options;
        options.max_files = out.size() < MAX_DROP_FILES ? MAX_DROP_FILES - out.size() : 0;
        options.stop_requested = [&] { return report.stop_asked(path); };
        const walk::Result found = walk::files(path, options);
        if (found.outcome == walk::Outcome::Stopped) throw Stopped{};
        for (const std::string& file : found.files) {
            if (kind_of(file) == Kind::Archive)
                from_archive(file, hints, report, out);
            else
                out.push_back(from_file(file, hints, report));
        }
        const std::string name = to_text(to_path(path).filename());
        if (found.outcome == walk::Outcome::CutShort)
            out.push_back(declined(path, name, path, DECLINED_TOO_MANY));
        else if (found.outcome != walk::Outcome::Complete)
            out.push_back(declined(path, name, path, DECLINED_UNREADABLE));
        return;
    }
    if (kind_of(path) == Kind::Archive) {
        from_archive(path, hints, report, out);
        return;
    }
    out.push_back(from_file(path, hints, report));
}

}  // namespace

std::optional<std::string> read_member(const std::string& archive, std::uint64_t index,
                                       const std::string& name, std::uint64_t limit) {
    const ZipArchive zip = open_zip(archive);
    if (!zip) return std::nullopt;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        name != st.name)
        return std::nullopt;
    const ZipFile file(zip_fopen_index(zip.get(), index, 0), zip_fclose);
    if (!file) return std::nullopt;
    std::string bytes;
    if ((st.valid & ZIP_STAT_SIZE) && st.size <= limit) bytes.reserve(std::size_t(st.size));
    if (read_to_end(file.get(), limit, bytes, nullptr, nullptr) != ReadEnd::Whole)
        return std::nullopt;
    return bytes;
}

std::vector<Candidate> collect(const std::vector<std::string>& paths,
                               const catalog::CategoryHints& hints,
                               const CollectProgress& progress, std::stop_token stop,
                               const CollectLimits& limits) {
    std::vector<Candidate> out;
    Reporter report{progress, 0, std::move(stop), limits};
    for (const std::string& path : paths) {
        try {
            from_path(path, hints, report, out);
        } catch (const Stopped&) {
            break;
        } catch (const std::exception&) {
            out.push_back(
                declined(path, to_text(to_path(path).filename()), path, DECLINED_UNREADABLE));
        }
    }
    return out;
}

}  // namespace quirelle::install
