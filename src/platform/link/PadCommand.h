#pragma once
// The record the main program and the page editor exchange: a command number,
// an argument and a zero-terminated text, 2,056 bytes, little-endian.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int PADCMD_HELLO = 1000;
inline constexpr int PADCMD_SETTINGS = 2001;
inline constexpr int PADCMD_SHOW = 2002;
inline constexpr int PADCMD_HIDE = 2003;
inline constexpr int PADCMD_CLOSE = 2004;
inline constexpr int PADCMD_LOAD = 2005;
inline constexpr int PADCMD_CHANGED = 2006;
inline constexpr int PADCMD_UNDO = 2007;
inline constexpr int PADCMD_REDO = 2008;
// The page editor asks the main program to raise its own window (no program
// can bring another program's window to the front on every desktop).
inline constexpr int PADCMD_SHOWMAIN = 2009;

inline constexpr std::size_t kPadTextSize = 2048;
inline constexpr std::size_t kPadRecordSize = 8 + kPadTextSize;

struct PadCommand {
    std::int32_t command = 0;
    std::int32_t argument = 0;
    std::string text;  // up to kPadTextSize - 1 bytes, no zero byte

    // The record's bytes; a longer text is cut to its first 2,047 bytes.
    std::string Encode() const;
    // Nothing unless `bytes` is exactly one record; the text ends at its first zero byte.
    static std::optional<PadCommand> Decode(std::string_view bytes);
};

// A main window's id: its process id times 256 plus the window's number, so
// that the names made from it tell which process they belong to.
std::uint32_t MakePadWindowId(long pid, unsigned serial);
long PadWindowOwnerPid(std::uint32_t windowId);
// Removes from the folder the link sockets and page temp files of main
// programs that no longer run (this user's only). The number removed.
int RemoveLeftLinkFiles(const std::string& folder);

// The page editor's temp file for a main window id: "<folder>/lpdata%08x.tmp".
std::string PadTempPath(const std::string& folder, std::uint32_t windowId);
// The local socket the main program listens on for that window id.
std::string PadSocketPath(const std::string& folder, std::uint32_t windowId);
