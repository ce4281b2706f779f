// The item editor's windows' pages of the user guide, which F1 opens.
#pragma once

inline constexpr const char* kTovcatalogHelpTopic = "tovcatalog.html";
inline constexpr const char* kAttributesHelpTopic = "tovcatalog.html#attributes";
inline constexpr const char* kItemListHelpTopic = "tovcatalog.html#item-list";
