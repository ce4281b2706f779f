// The numbers the monitor's commands, dialogs and controls are known by: menu
// commands 100-173, the main window's value fields 200-241 and the dialogs'
// controls 300-324.
#pragma once

#include "platform/base/Types.h"

namespace ostwatch {

// Menu commands.
enum : UINT {
    ID_ENCODER_OSTRAND_PLUS = 100,   // encoder type 3; the menu item of type t is 103 - t
    ID_ENCODER_OSTRAND = 101,
    ID_ENCODER_OSTRAND_7QZ = 102,
    ID_ENCODER_AUTODETECT = 103,
    ID_INTERFACE_VARNEL = 110,       // interface type 3; the menu item of type t is 113 - t
    ID_INTERFACE_QUORVANE = 111,
    ID_INTERFACE_OSTRAND = 112,
    ID_BAUD_19200 = 120,
    ID_BAUD_38400 = 121,
    ID_PORT_NONE = 130,              // COM n is 130 + n
    ID_PORT_COM1 = 131,
    ID_PORT_COM4 = 134,
    ID_SOUND_TOGGLE = 140,
    ID_TONE_UP_SMALL = 141,
    ID_TONE_DOWN_SMALL = 142,
    ID_TONE_UP_LARGE = 143,
    ID_TONE_DOWN_LARGE = 144,
    ID_AUTO_UP_SLOW = 145,
    ID_AUTO_DOWN_SLOW = 146,
    ID_AUTO_UP_FAST = 147,
    ID_AUTO_DOWN_FAST = 148,
    ID_SOUND_STATE = 149,
    ID_SWITCH_TOGGLE = 150,
    ID_SWITCH_CLOSE = 151,
    ID_SWITCH_STATE = 152,
    ID_BUFFER_SIZE = 160,
    ID_FIFO_LEVEL = 161,
    ID_CLEAR_DISPLAY = 162,
    ID_CLEAR_BUFFER = 163,
    ID_HELP_CONTENTS = 170,
    ID_HELP_STATUS = 171,
    ID_HELP_COPYRIGHT = 172,
    ID_HELP_ABOUT = 173,
};

// Main window fields.
enum : int {
    IDC_VOLTAGE_A = 200,   // 200-207: channels A-H
    IDC_CURRENT_A = 210,   // 210-217: channels A-H
    IDC_BATTERY = 220,
    IDC_SOUND = 230,
    IDC_SWITCH = 231,
    IDC_TONE = 232,
    IDC_ERROR_TEXT = 240,
    IDC_ERROR_COUNT = 241,
};

// Dialog controls.
enum : int {
    IDC_DEFAULTS = 300,
    IDC_BUFFER_SIZE = 301,
    IDC_FIFO_LEVEL = 302,
    IDC_STATUS_TEXT = 303,
    IDC_COPYRIGHT_TEXT = 304,
    IDC_ABOUT_TEXT = 305,
    IDC_SOUND_NONE = 307,
    IDC_SOUND_INTERFACE = 308,
    IDC_SOUND_OPL = 309,
    IDC_SOUND_ENABLED = 310,
    IDC_SOUND_ON = 311,
    IDC_SOUND_TONE = 312,
    IDC_SOUND_LEVEL = 313,
    IDC_CHIP_PORT = 314,
    IDC_CHIP_TYPE = 315,
    IDC_SWITCH_NONE = 317,
    IDC_SWITCH_QUORVANE = 318,
    IDC_SWITCH_VARNEL = 319,
    IDC_SWITCH_ENABLED = 320,
    IDC_SWITCH_ON = 321,
    IDC_POLARITY_OPEN = 323,
    IDC_POLARITY_CLOSED = 324,
};

// Dialogs.
enum : UINT {
    IDD_SOUND_STATE = 1,
    IDD_SWITCH_STATE = 2,
    IDD_BUFFER_SIZE = 3,
    IDD_FIFO_LEVEL = 4,
    IDD_STATUS = 5,
    IDD_COPYRIGHT = 6,
    IDD_ABOUT = 7,
};

}  // namespace ostwatch
