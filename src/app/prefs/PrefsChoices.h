#pragma once
// The closed choices that preferences store by raw value: the window appearance, when an
// opened conversation is marked read, and the actions a list row offers under a swipe.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "model/RawValue.h"

namespace nimbra::app {

enum class AppTheme { system, light, dark };
enum class MarkReadMode { immediately, afterPause, manually };
enum class SwipeAction { none, archive, trash, read, star, snooze, spam };

inline constexpr std::array<AppTheme, 3> allAppThemes{AppTheme::system, AppTheme::light, AppTheme::dark};
inline constexpr std::array<MarkReadMode, 3> allMarkReadModes{
    MarkReadMode::immediately, MarkReadMode::afterPause, MarkReadMode::manually};
inline constexpr std::array<SwipeAction, 7> allSwipeActions{
    SwipeAction::none, SwipeAction::archive, SwipeAction::trash, SwipeAction::read,
    SwipeAction::star, SwipeAction::snooze,  SwipeAction::spam};

std::string rawValue(AppTheme theme);
std::string rawValue(MarkReadMode mode);
std::string rawValue(SwipeAction action);
// The label the settings window shows for a mark-read mode.
std::string label(MarkReadMode mode);

}  // namespace nimbra::app

namespace nimbra {
template <>
std::optional<app::AppTheme> fromRawValue<app::AppTheme>(std::string_view raw);
template <>
std::optional<app::MarkReadMode> fromRawValue<app::MarkReadMode>(std::string_view raw);
template <>
std::optional<app::SwipeAction> fromRawValue<app::SwipeAction>(std::string_view raw);
}  // namespace nimbra
