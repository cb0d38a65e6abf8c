#include "classify.h"

namespace quirelle::classify {

const WordList _SYMBOL_WORDS;
const WordList _MONO_WORDS;
const WordList _SCRIPT_WORDS;
const WordList _DISPLAY_WORDS;
const WordList _SANS_WORDS;
const WordList _SERIF_WORDS;

std::string_view category_label(std::string_view key) {
    return key;
}
bool _name_has(std::string_view, WordList) {
    return false;
}
std::string classify_face(const FaceTraits&) {
    return "other";
}
std::string classify_from_name(std::string_view) {
    return "other";
}
std::string majority_category(std::span<const std::string>) {
    return "other";
}

}  // namespace quirelle::classify
