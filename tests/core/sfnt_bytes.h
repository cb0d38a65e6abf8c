#pragma once
// Hand-made font bytes for reader tests: exact control over single fields and damaged tables
// that fontTools would refuse to write.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace sfnt {

struct Bytes {
    std::string data;
    Bytes& u8(uint32_t v) {
        data += char(v & 0xFF);
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v >> 8).u8(v); }
    Bytes& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Bytes& tag(const char* t) {
        data.append(t, 4);
        return *this;
    }
    Bytes& raw(const std::string& s) {
        data += s;
        return *this;
    }
    Bytes& zeros(size_t n) {
        data.append(n, '\0');
        return *this;
    }
    size_t size() const { return data.size(); }
};

// A single font: the table directory followed by the tables, 4-byte aligned.
inline std::string font(const std::map<std::string, std::string>& tables) {
    Bytes out;
    out.u32(0x00010000).u16(uint16_t(tables.size())).u16(0).u16(0).u16(0);
    size_t offset = 12 + 16 * tables.size();
    std::string body;
    for (const auto& [tag, data] : tables) {
        out.tag(tag.c_str()).u32(0).u32(uint32_t(offset + body.size())).u32(uint32_t(data.size()));
        body += data;
        while (body.size() % 4) body += '\0';
    }
    return out.data + body;
}

inline std::string head(uint32_t units_per_em) {
    Bytes b;
    b.u32(0x00010000).u32(0).u32(0).u32(0x5F0F3CF5).u16(0).u16(units_per_em);
    b.zeros(54 - b.size());
    return b.data;
}

// OS/2 of `length` bytes (78 is version 0) with the given fields.
inline std::string os2(uint32_t length, int16_t family_class, std::vector<uint8_t> panose,
                       uint32_t win_ascent, uint32_t win_descent) {
    Bytes b;
    b.zeros(30).u16(uint16_t(family_class));
    panose.resize(10);
    for (auto p : panose) b.u8(p);
    b.zeros(74 - b.size()).u16(win_ascent).u16(win_descent);
    b.data.resize(length);
    return b.data;
}

// One cmap subtable per (platform, encoding), each given as its full bytes.
inline std::string cmap(const std::vector<std::pair<std::pair<int, int>, std::string>>& subs) {
    Bytes b;
    b.u16(0).u16(uint16_t(subs.size()));
    size_t offset = 4 + 8 * subs.size();
    std::string body;
    for (const auto& [ids, data] : subs) {
        b.u16(ids.first).u16(ids.second).u32(uint32_t(offset + body.size()));
        body += data;
    }
    return b.data + body;
}

// Format 4 where every segment maps through idDelta (no glyph array).
struct Segment {
    uint32_t start, end;
    int delta;
};
inline std::string format4(std::vector<Segment> segs) {
    segs.push_back({0xFFFF, 0xFFFF, 1});
    Bytes b;
    uint16_t n = uint16_t(segs.size());
    b.u16(4).u16(uint16_t(16 + 8 * n)).u16(0).u16(2 * n).u16(0).u16(0).u16(0);
    for (auto& s : segs) b.u16(s.end);
    b.u16(0);
    for (auto& s : segs) b.u16(s.start);
    for (auto& s : segs) b.u16(uint16_t(s.delta));
    for (size_t i = 0; i < segs.size(); ++i) b.u16(0);
    return b.data;
}

struct Group {
    uint32_t start, end, glyph;
};
inline std::string format12(const std::vector<Group>& groups, uint16_t format = 12) {
    Bytes b;
    b.u16(format).u16(0).u32(uint32_t(16 + 12 * groups.size())).u32(0).u32(uint32_t(groups.size()));
    for (auto& g : groups) b.u32(g.start).u32(g.end).u32(g.glyph);
    return b.data;
}

inline std::string format6(uint32_t first, const std::vector<uint16_t>& glyphs) {
    Bytes b;
    b.u16(6).u16(uint16_t(10 + 2 * glyphs.size())).u16(0).u16(first).u16(uint16_t(glyphs.size()));
    for (auto g : glyphs) b.u16(g);
    return b.data;
}

inline std::string format0(const std::map<int, int>& glyphs) {
    Bytes b;
    b.u16(0).u16(262).u16(0);
    for (int c = 0; c < 256; ++c) b.u8(glyphs.count(c) ? glyphs.at(c) : 0);
    return b.data;
}

// Format 2 with subheader 0 mapping single bytes through `singles`, and high byte `hi` mapping
// `hi`,`lo_first`+i to `pairs`[i].
inline std::string format2(const std::map<int, int>& singles, int hi, int lo_first,
                           const std::vector<uint16_t>& pairs) {
    Bytes b;
    b.u16(2).u16(0).u16(0);
    for (int k = 0; k < 256; ++k) b.u16(k == hi ? 8 : 0);
    // Subheaders at 518 and 526, glyph arrays at 534 (256 entries) and 1046.
    b.u16(0).u16(256).u16(0).u16(534 - (518 + 6));
    b.u16(uint16_t(lo_first)).u16(uint16_t(pairs.size())).u16(0).u16(1046 - (526 + 6));
    for (int c = 0; c < 256; ++c) b.u16(singles.count(c) ? singles.at(c) : 0);
    for (auto g : pairs) b.u16(g);
    return b.data;
}

// A GSUB/GPOS table holding only a FeatureList with these tags.
inline std::string layout(const std::vector<std::string>& tags) {
    Bytes b;
    b.u16(1).u16(0).u16(0).u16(10).u16(0);
    b.u16(uint16_t(tags.size()));
    for (auto& t : tags) b.tag(t.c_str()).u16(0);
    return b.data;
}

// A GSUB/GPOS table whose features each have a Feature table; a feature with a name ID gets
// FeatureParams whose second field is that ID (UINameID of a stylistic set,
// FeatUILabelNameID of a character variant). `params_at` overrides featureParamsOffset.
struct LayoutFeature {
    std::string tag;
    int name_id = -1;
    int params_at = -1;
};
inline std::string layout_with_params(const std::vector<LayoutFeature>& features) {
    Bytes b;
    b.u16(1).u16(0).u16(0).u16(10).u16(0);
    b.u16(uint16_t(features.size()));
    size_t at = 2 + 6 * features.size();  // from the FeatureList
    Bytes tables;
    for (auto& f : features) {
        b.tag(f.tag.c_str()).u16(uint16_t(at + tables.size()));
        const bool params = f.name_id >= 0;
        tables.u16(uint16_t(f.params_at >= 0 ? f.params_at : params ? 4 : 0)).u16(0);
        if (params) tables.u16(0).u16(uint16_t(f.name_id));
    }
    return b.data + tables.data;
}

// An fvar table: 20-byte axis records, then instance records with a postScriptNameID when
// `postscript` (0xFFFF for an instance that gives none).
struct Axis {
    std::string tag;
    double min, def, max;
    uint16_t flags, name_id;
};
struct Instance {
    uint16_t name_id;
    std::vector<double> coords;
    uint16_t postscript_id = 0xFFFF;
};
inline uint32_t fixed(double v) {
    return uint32_t(int32_t(v * 65536.0));
}
inline std::string fvar(const std::vector<Axis>& axes, const std::vector<Instance>& instances,
                        bool postscript) {
    Bytes b;
    const size_t instance_size = 4 + 4 * axes.size() + (postscript ? 2 : 0);
    b.u16(1).u16(0).u16(16).u16(2).u16(uint16_t(axes.size())).u16(20);
    b.u16(uint16_t(instances.size())).u16(uint16_t(instance_size));
    for (auto& a : axes)
        b.tag(a.tag.c_str())
            .u32(fixed(a.min))
            .u32(fixed(a.def))
            .u32(fixed(a.max))
            .u16(a.flags)
            .u16(a.name_id);
    for (auto& i : instances) {
        b.u16(i.name_id).u16(0);
        for (double c : i.coords) b.u32(fixed(c));
        if (postscript) b.u16(i.postscript_id);
    }
    return b.data;
}

// A name table with records in the given order.
struct NameRecord {
    int platform, encoding, language, name_id;
    std::string bytes;
};
inline std::string name(const std::vector<NameRecord>& records) {
    Bytes b;
    b.u16(0).u16(uint16_t(records.size())).u16(uint16_t(6 + 12 * records.size()));
    std::string storage;
    for (auto& r : records) {
        b.u16(r.platform).u16(r.encoding).u16(r.language).u16(r.name_id);
        b.u16(uint16_t(r.bytes.size())).u16(uint16_t(storage.size()));
        storage += r.bytes;
    }
    return b.data + storage;
}

inline std::string utf16be(const std::u16string& s) {
    Bytes b;
    for (char16_t c : s) b.u16(c);
    return b.data;
}

inline void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace sfnt
