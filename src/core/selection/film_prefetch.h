#pragma once
// Walks over many films (ticking rows, choosing a fill) read, per film, its
// index entry, its record and its size text, which in a large catalogue lie
// all over the heap. Such a walk asks for them in stages some films ahead,
// each stage reading only what the stage before has brought in: the index
// entry farthest ahead (FilmCatalogue::prefetch), then the record, then the
// size text.
#include "core/catalogue/film_record.h"

namespace corvala {

// The record's lines a tick or a fill reads: the selection flags and where
// the size text lies. The film's index entry should have been asked for
// first.
inline void prefetchFilmRecord(const FilmCatalogue &catalogue, int id)
{
    if (const FilmRecord *film = catalogue.find(id))
        film->prefetchHead();
}

// The size text itself. The record should have been asked for first.
inline void prefetchFilmSizeText(const FilmCatalogue &catalogue, int id)
{
    if (const FilmRecord *film = catalogue.find(id))
        __builtin_prefetch(film->text(FilmField::SizeGb).data());
}

} // namespace corvala
