/*
 * Turns the preference enums into stored strings and back. Both directions share one spelling:
 * reading walks the enum's array from the header and compares each element's rawValue with the
 * input, so there is no second table of strings to keep in step. A new enumerator therefore needs
 * a case in rawValue and an entry in that array, or what was stored cannot be read again.
 */
#include "prefs/PrefsChoices.h"

namespace nimbra::app {

std::string rawValue(AppTheme theme) {
    switch (theme) {
        case AppTheme::system: return "system";
        case AppTheme::light: return "light";
        case AppTheme::dark: return "dark";
    }
    return "system";
}

std::string rawValue(MarkReadMode mode) {
    switch (mode) {
        case MarkReadMode::immediately: return "immediately";
        case MarkReadMode::afterPause: return "afterPause";
        case MarkReadMode::manually: return "manually";
    }
    // Reached only by a value outside the named enumerators, such as one made by a cast.
    return "afterPause";
}

std::string rawValue(SwipeAction action) {
    switch (action) {
        case SwipeAction::none: return "none";
        case SwipeAction::archive: return "archive";
        case SwipeAction::trash: return "trash";
        case SwipeAction::read: return "read";
        case SwipeAction::star: return "star";
        case SwipeAction::snooze: return "snooze";
        case SwipeAction::spam: return "spam";
    }
    return "none";
}

std::string label(MarkReadMode mode) {
    switch (mode) {
        case MarkReadMode::immediately: return "As soon as I open it";
        case MarkReadMode::afterPause: return "After a moment";
        case MarkReadMode::manually: return "Only when I mark it";
    }
    return {};
}

namespace {
// The match is exact and case-sensitive: "dark" gives AppTheme::dark, "Dark" gives nullopt.
template <typename E, std::size_t N>
std::optional<E> find(const std::array<E, N>& all, std::string_view raw) {
    for (E e : all)
        if (rawValue(e) == raw) return e;
    return std::nullopt;
}
}  // namespace

}  // namespace nimbra::app

namespace nimbra {
template <>
std::optional<app::AppTheme> fromRawValue<app::AppTheme>(std::string_view raw) {
    return app::find(app::allAppThemes, raw);
}
template <>
std::optional<app::MarkReadMode> fromRawValue<app::MarkReadMode>(std::string_view raw) {
    return app::find(app::allMarkReadModes, raw);
}
template <>
std::optional<app::SwipeAction> fromRawValue<app::SwipeAction>(std::string_view raw) {
    return app::find(app::allSwipeActions, raw);
}
}  // namespace nimbra
