#pragma once

#include <string>

namespace corvala::shopd {

class ShopDatabase;

struct DemoOptions {
    int filmCount = 3200;                   // films in the catalogue, real ones first
    std::string defaultPassword = "580927"; // what a new member card starts with
};

// Fills an empty database with the demo shop: the main shop and two agents,
// the catalogue with star texts, the thirteen server filter lists, members
// and their orders in every state. Deterministic: the same options give the
// same catalogue, byte for byte, on every machine.
void fillDemoData(ShopDatabase &db, const DemoOptions &options);

// MD5 of the text as 32 lowercase hexadecimal digits: the password digest
// the client sends in place of the password.
std::string md5Hex(const std::string &text);

// First film id of the demo catalogue. Film ids stay clear of the client's
// detail codes (668 member card, 888 help).
constexpr int kFirstFilmId = 1001;

} // namespace corvala::shopd
