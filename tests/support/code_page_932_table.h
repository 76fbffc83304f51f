#pragma once

// How ReadSpellName reads every one- and two-byte name: one line a name, its
// bytes in hex, the form (A, J or E) and the text. Every platform must give
// the same table, so its digest is kept in tests/spell_names/.
#include <cstdint>
#include <string>

std::string CodePage932Table();

// FNV-1a, 64 bits, in 16 hex digits: enough to tell two tables apart.
std::string TableDigest(const std::string &table);

// The digest the table must have, from tests/spell_names/code_page_932.digest.
extern const char kCodePage932TableDigest[];
