// The start-up check screen and the attract pages.
#pragma once

namespace valkore {

// The title page's three credit lines, each printed on row 17 from its
// column (so the line end scrolls them up to row 16).
inline constexpr const char* kStudioLine = "QUORVEL STUDIO 2026";
inline constexpr int kStudioLineColumn = 11;
inline constexpr const char* kAuthorLine = "A GAME BY QUORVEL STUDIO";
inline constexpr int kAuthorLineColumn = 11;
inline constexpr const char* kMusicLine = "MUSIC BY QUORVEL STUDIO";
inline constexpr int kMusicLineColumn = 13;

}  // namespace valkore
