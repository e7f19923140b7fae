#pragma once

#include "Platform/Desktop/Events/KeyEvent.h"

// Virtual key codes: each names a key by its position on an ANSI keyboard. On Linux the
// keyboard's keys are matched to them by their XKB names (positions too), so a code means the
// same physical key under every layout; KeyboardLayout tells what a key types.
//
// Linux's modifier keys take the places of their roles: Control (the shortcut modifier) is
// Command, the Super ("Windows") keys are Control, Alt and AltGr are Option. The Linux
// keyboard has no Fn key that reaches the system; the Menu key stands in for it.
namespace platform::events::keycodes {

inline constexpr KeyCode ansiA = 0x00;
inline constexpr KeyCode ansiS = 0x01;
inline constexpr KeyCode ansiD = 0x02;
inline constexpr KeyCode ansiF = 0x03;
inline constexpr KeyCode ansiH = 0x04;
inline constexpr KeyCode ansiG = 0x05;
inline constexpr KeyCode ansiZ = 0x06;
inline constexpr KeyCode ansiX = 0x07;
inline constexpr KeyCode ansiC = 0x08;
inline constexpr KeyCode ansiV = 0x09;
inline constexpr KeyCode isoSection = 0x0A;
inline constexpr KeyCode ansiB = 0x0B;
inline constexpr KeyCode ansiQ = 0x0C;
inline constexpr KeyCode ansiW = 0x0D;
inline constexpr KeyCode ansiE = 0x0E;
inline constexpr KeyCode ansiR = 0x0F;
inline constexpr KeyCode ansiY = 0x10;
inline constexpr KeyCode ansiT = 0x11;
inline constexpr KeyCode ansi1 = 0x12;
inline constexpr KeyCode ansi2 = 0x13;
inline constexpr KeyCode ansi3 = 0x14;
inline constexpr KeyCode ansi4 = 0x15;
inline constexpr KeyCode ansi6 = 0x16;
inline constexpr KeyCode ansi5 = 0x17;
inline constexpr KeyCode ansiEqual = 0x18;
inline constexpr KeyCode ansi9 = 0x19;
inline constexpr KeyCode ansi7 = 0x1A;
inline constexpr KeyCode ansiMinus = 0x1B;
inline constexpr KeyCode ansi8 = 0x1C;
inline constexpr KeyCode ansi0 = 0x1D;
inline constexpr KeyCode ansiRightBracket = 0x1E;
inline constexpr KeyCode ansiO = 0x1F;
inline constexpr KeyCode ansiU = 0x20;
inline constexpr KeyCode ansiLeftBracket = 0x21;
inline constexpr KeyCode ansiI = 0x22;
inline constexpr KeyCode ansiP = 0x23;
inline constexpr KeyCode returnKey = 0x24;
inline constexpr KeyCode ansiL = 0x25;
inline constexpr KeyCode ansiJ = 0x26;
inline constexpr KeyCode ansiQuote = 0x27;
inline constexpr KeyCode ansiK = 0x28;
inline constexpr KeyCode ansiSemicolon = 0x29;
inline constexpr KeyCode ansiBackslash = 0x2A;
inline constexpr KeyCode ansiComma = 0x2B;
inline constexpr KeyCode ansiSlash = 0x2C;
inline constexpr KeyCode ansiN = 0x2D;
inline constexpr KeyCode ansiM = 0x2E;
inline constexpr KeyCode ansiPeriod = 0x2F;
inline constexpr KeyCode tab = 0x30;
inline constexpr KeyCode space = 0x31;
inline constexpr KeyCode ansiGrave = 0x32;
inline constexpr KeyCode deleteKey = 0x33;  // Backspace
inline constexpr KeyCode escape = 0x35;
inline constexpr KeyCode rightCommand = 0x36;  // Linux: right Control
inline constexpr KeyCode command = 0x37;       // Linux: left Control
inline constexpr KeyCode shift = 0x38;
inline constexpr KeyCode capsLock = 0x39;
inline constexpr KeyCode option = 0x3A;   // Linux: left Alt
inline constexpr KeyCode control = 0x3B;  // Linux: left Super
inline constexpr KeyCode rightShift = 0x3C;
inline constexpr KeyCode rightOption = 0x3D;   // Linux: right Alt (AltGr)
inline constexpr KeyCode rightControl = 0x3E;  // Linux: right Super
inline constexpr KeyCode function = 0x3F;      // Linux: the Menu key
inline constexpr KeyCode f17 = 0x40;
inline constexpr KeyCode keypadDecimal = 0x41;
inline constexpr KeyCode keypadMultiply = 0x43;
inline constexpr KeyCode keypadPlus = 0x45;
inline constexpr KeyCode keypadClear = 0x47;  // Linux: Num Lock
inline constexpr KeyCode volumeUp = 0x48;
inline constexpr KeyCode volumeDown = 0x49;
inline constexpr KeyCode mute = 0x4A;
inline constexpr KeyCode keypadDivide = 0x4B;
inline constexpr KeyCode keypadEnter = 0x4C;
inline constexpr KeyCode keypadMinus = 0x4E;
inline constexpr KeyCode f18 = 0x4F;
inline constexpr KeyCode f19 = 0x50;
inline constexpr KeyCode keypadEquals = 0x51;
inline constexpr KeyCode keypad0 = 0x52;
inline constexpr KeyCode keypad1 = 0x53;
inline constexpr KeyCode keypad2 = 0x54;
inline constexpr KeyCode keypad3 = 0x55;
inline constexpr KeyCode keypad4 = 0x56;
inline constexpr KeyCode keypad5 = 0x57;
inline constexpr KeyCode keypad6 = 0x58;
inline constexpr KeyCode keypad7 = 0x59;
inline constexpr KeyCode f20 = 0x5A;
inline constexpr KeyCode keypad8 = 0x5B;
inline constexpr KeyCode keypad9 = 0x5C;
inline constexpr KeyCode f5 = 0x60;
inline constexpr KeyCode f6 = 0x61;
inline constexpr KeyCode f7 = 0x62;
inline constexpr KeyCode f3 = 0x63;
inline constexpr KeyCode f8 = 0x64;
inline constexpr KeyCode f9 = 0x65;
inline constexpr KeyCode f11 = 0x67;
inline constexpr KeyCode f13 = 0x69;
inline constexpr KeyCode f16 = 0x6A;
inline constexpr KeyCode f14 = 0x6B;
inline constexpr KeyCode f10 = 0x6D;
inline constexpr KeyCode f12 = 0x6F;
inline constexpr KeyCode f15 = 0x71;
inline constexpr KeyCode help = 0x72;  // Linux: Insert
inline constexpr KeyCode home = 0x73;
inline constexpr KeyCode pageUp = 0x74;
inline constexpr KeyCode forwardDelete = 0x75;
inline constexpr KeyCode f4 = 0x76;
inline constexpr KeyCode end = 0x77;
inline constexpr KeyCode f2 = 0x78;
inline constexpr KeyCode pageDown = 0x79;
inline constexpr KeyCode f1 = 0x7A;
inline constexpr KeyCode leftArrow = 0x7B;
inline constexpr KeyCode rightArrow = 0x7C;
inline constexpr KeyCode downArrow = 0x7D;
inline constexpr KeyCode upArrow = 0x7E;

// Codes from here on name keys that the ANSI keyboard lacks (media keys and the like); the
// Linux backend gives each such key 0x100 plus its X key code.
inline constexpr KeyCode firstUnnamed = 0x100;

}  // namespace platform::events::keycodes
