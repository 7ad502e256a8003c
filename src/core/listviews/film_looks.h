#pragma once

// Colours and column layout shared by the film list and the related-films
// list. Colours are plain RGB; the window and window-text colours come from
// the list's system colours so that the rows follow the desktop palette.

#include "core/listctrl/list_types.h"

namespace corvala {

// Column positions of the film list and of the related-films list.
namespace FilmColumn {
inline constexpr int Tick = 0;
inline constexpr int Category = 1;
inline constexpr int ChineseName = 2;
inline constexpr int EnglishName = 3;
inline constexpr int ReleaseDate = 4;
inline constexpr int Imdb = 5;
inline constexpr int Popularity = 6;
inline constexpr int Size = 7;
inline constexpr int Format = 8;
inline constexpr int Subtitles = 9;
inline constexpr int UpdateDate = 10;
inline constexpr int Count = 11;
} // namespace FilmColumn

// Images of the cell image list given to both film lists (two 16-pixel film
// icons); the title cell shows the second for films the shop flags.
namespace FilmCellImage {
inline constexpr int Film = 0;
inline constexpr int FlaggedFilm = 1;
} // namespace FilmCellImage

namespace FilmLook {
// Text colour of a film's title link in the normal look.
inline constexpr Rgb TitleText{0, 102, 153};

// Title and English title of a highlighted (recommended or popular) film:
// a dark orange that stands apart from the blue title links and still reads
// well on the window background.
inline constexpr Rgb HighlightedText{186, 74, 0};

// A film the member has already watched. The tips tell the customer that
// watched films are shown in red, so the whole row turns a light red with
// dark red text.
inline constexpr Rgb WatchedBackground{255, 214, 214};
inline constexpr Rgb WatchedText{160, 0, 0};

// A film ticked for the order: light green with dark green text, so that a
// ticked film that was watched before visibly changes look.
inline constexpr Rgb TickedBackground{205, 238, 205};
inline constexpr Rgb TickedText{0, 90, 0};
} // namespace FilmLook

// The look a film row was last painted in, as the row records it, so that
// the list can tell a screen reader what a sighted user reads from the
// colours. Later looks win over earlier ones as their colours do.
namespace FilmRowLook {
inline constexpr int Plain = 0;
inline constexpr int Highlighted = 1;
inline constexpr int Watched = 2;
inline constexpr int Ticked = 3;
} // namespace FilmRowLook

} // namespace corvala
