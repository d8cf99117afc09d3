/*
 * Sorts attachments into the file browser's kinds and converts those kinds to and from their
 * display text. kind() takes the lower-cased extension from extension() and matches it against
 * fixed lists through oneOf(), and the first test that matches decides.
 */
#include "model/AttachmentItem.h"

#include <algorithm>
#include <initializer_list>

#include "platform/Text.h"

namespace nimbra {

namespace {

// Indexed by the kind's ordinal, so the order must follow the enum.
constexpr const char* kindNames[] = {"All", "Documents", "Images", "Spreadsheets", "Other"};

// The lower-cased text after the last dot of the last path component. A name whose only
// dot is its first character (".profile") is a hidden file without an extension.
std::string extension(std::string_view filename) {
    auto slash = filename.find_last_of('/');
    auto name = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return text::lowercased(name.substr(dot + 1));
}

bool oneOf(const std::string& ext, std::initializer_list<std::string_view> list) {
    return !ext.empty() && std::find(list.begin(), list.end(), ext) != list.end();
}

}  // namespace

std::string rawValue(AttachmentItem::Kind k) { return kindNames[static_cast<int>(k)]; }

template <>
std::optional<AttachmentItem::Kind> fromRawValue<AttachmentItem::Kind>(std::string_view raw) {
    for (auto k : AttachmentItem::allKinds)
        if (raw == kindNames[static_cast<int>(k)]) return k;
    return std::nullopt;
}

// The order of the tests matters: a file named "data.csv" but declared application/pdf is a
// spreadsheet, because that extension list is tried before the PDF type, while an image/ type wins
// over any extension.
AttachmentItem::Kind AttachmentItem::kind() const {
    const auto ext = extension(filename);
    if (mimeType.starts_with("image/") || oneOf(ext, {"png", "jpg", "jpeg", "gif", "heic", "webp", "svg"}))
        return Kind::images;
    if (oneOf(ext, {"xls", "xlsx", "csv", "numbers", "ods"})) return Kind::spreadsheets;
    if (mimeType == "application/pdf") return Kind::documents;
    if (oneOf(ext, {"pdf", "doc", "docx", "pages", "txt", "rtf", "ppt", "pptx", "key", "md"}))
        return Kind::documents;
    return Kind::other;
}

}  // namespace nimbra
