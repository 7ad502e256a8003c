#pragma once

#include "shopd/shop_types.h"

#include <string>

namespace corvala::shopd {

// The demo shop's pictures, drawn as SVG from the data they show, so that
// every film has its own cover without a single stored image and the same
// catalogue always gets the same pictures.

// A film's cover, 240 x 336: colours and scene from its category, title,
// year, picture format and score written on it.
std::string filmPosterSvg(const ShopFilm &film);

// The shop's mark for the page banner, height pixels high.
std::string shopLogoSvg(int height);

// The picture of a messaging account's code beside its name: finder
// squares, timing rows and a pattern drawn from the account text, with
// the shop's mark in the middle. pixels: the picture's side.
std::string accountCodeSvg(const std::string &account, int pixels);

// Small drawings for the help pages: 1 ticking films, 2 filtering,
// 3 ordering a filled disk, 4 the member card. Anything else: an empty text.
std::string helpStepSvg(int step);

// Number of characters (code points) in a UTF-8 text.
size_t utf8Length(const std::string &utf8);

} // namespace corvala::shopd
