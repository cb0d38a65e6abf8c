#include <fontconfig/fontconfig.h>

#include <memory>

#include "system_font.h"
#include "text.h"

namespace quirelle::system_font {
namespace {
struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
const FcChar8* fc(const std::string& s) {
    return reinterpret_cast<const FcChar8*>(s.c_str());
}
}  // namespace

std::optional<std::string> file_for(const std::string& family, const catalog::FaceRef& face) {
    try {
        // A private configuration, as the font list reads: the environment as it is now and
        // fonts installed since, and Qt's own configuration left alone.
        std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
        std::unique_ptr<FcPattern, PatternDeleter> pattern(FcPatternCreate());
        if (!config || !pattern) return std::nullopt;
        FcPatternAddString(pattern.get(), FC_FAMILY, fc(family));
        if (!face.subfamily.empty()) FcPatternAddString(pattern.get(), FC_STYLE, fc(face.subfamily));
        FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        std::unique_ptr<FcPattern, PatternDeleter> match(
            FcFontMatch(config.get(), pattern.get(), &result));
        if (!match || result != FcResultMatch) return std::nullopt;
        // fontconfig always answers; an answer in another family is its fallback, not the
        // family's file.
        const std::string wanted = text::lower(family);
        bool same_family = false;
        FcChar8* value = nullptr;
        for (int n = 0; !same_family &&
                        FcPatternGetString(match.get(), FC_FAMILY, n, &value) == FcResultMatch;
             ++n)
            same_family = text::lower(reinterpret_cast<const char*>(value)) == wanted;
        if (!same_family || FcPatternGetString(match.get(), FC_FILE, 0, &value) != FcResultMatch)
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(value));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace quirelle::system_font
