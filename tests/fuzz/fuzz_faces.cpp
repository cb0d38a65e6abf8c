// Arbitrary bytes through read_faces: every face index of a collection, every field; then
// the readers the specimen and the detail card's facts call on demand.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/facts.h"
#include "catalog/scan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quirelle::catalog;
    FontFile file =
        FontFile::from_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
    static const CategoryHints hints = {{"fuzz", "serif"}};
    const FileFaces read = read_faces(file, "/fuzz/input.ttc", hints);
    // A file with no faces always says why.
    if (read.faces.empty() && !read.problem) __builtin_trap();
    for (const FaceRecord& face : read.faces) {
        // The range list must be well formed whatever the bytes said.
        for (size_t i = 1; i < face.cmap_ranges.size(); ++i)
            if (face.cmap_ranges[i - 1] >= face.cmap_ranges[i]) __builtin_trap();
        if (face.cmap_ranges.size() % 2 != 0) __builtin_trap();
    }
    for (unsigned index = 0; index < file.face_count(); ++index) {
        try {
            Face face(file, index);
            const Variations v = face_variations(face);
            for (const VariationAxis& a : v.axes)
                if (!(a.min <= a.def && a.def <= a.max) || a.name.empty()) __builtin_trap();
            for (const NamedInstance& n : v.instances)
                if (n.coordinates.size() != v.axes.size()) __builtin_trap();
            for (const FaceFeature& f : face_features(face))
                if (f.tag.empty() || f.label.empty()) __builtin_trap();
            const FaceFacts facts = face_facts(face, index);
            if (facts.face_count != file.face_count() || facts.vendor_id.size() > 8)
                __builtin_trap();
        } catch (const FaceOpenError&) {
        }
    }
    return 0;
}
