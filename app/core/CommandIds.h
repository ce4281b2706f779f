// The command ids that the models' command targets and the views that offer the
// same commands share: the point-testing pane's (CImageForm) and the main frame's
// protocol commands (CProtocolCommands) handle one id the same way, whichever has
// it first.
#pragma once

// The point-testing pane's commands: images and protocols by index, the tool bar.
inline constexpr unsigned ID_SELECT_IMAGE_FIRST = 6000;
inline constexpr unsigned ID_SELECT_IMAGE_LAST = 6999;
inline constexpr unsigned ID_SELECT_PROTOCOL_FIRST = 7000;
inline constexpr unsigned ID_SELECT_PROTOCOL_LAST = 7999;
inline constexpr unsigned ID_NEXT_IMAGE = 38001;
inline constexpr unsigned ID_PROTOCOL_BUTTON = 36018;
inline constexpr unsigned ID_ALTERNATE_VIEW = 36007;
inline constexpr unsigned ID_MERIDIAN_WALK = 36012;
inline constexpr unsigned ID_NEXT_POINT = 36013;
inline constexpr unsigned ID_ITEM_LINK = 36014;
inline constexpr unsigned ID_PREVIOUS_POINT = 36015;
inline constexpr unsigned ID_EDIT_PROTOCOLS = 36016;
inline constexpr unsigned ID_POINT_SOUND = 36017;
// The protocol commands of the main frame's "&Points" menu.
inline constexpr unsigned ID_POINT_LEGEND = 40061;
inline constexpr unsigned ID_IMPORT_PROTOCOL = 40063;
inline constexpr unsigned ID_EXPORT_PROTOCOL = 40064;

// The pane keys (F6, Shift+F6): the active trace view moves the focus between its panes.
inline constexpr unsigned ID_NEXT_PANE = 57680;
inline constexpr unsigned ID_PREV_PANE = 57681;
