// Files that Windows would take for one another (the same name but for case), and the folder that
// tells such twins apart on the phone's page. Pure: any thread.
#pragma once
#include <stddef.h>

// Whether two UTF-8 names are the same but for case, as Windows folds it for the letters people
// name files with: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic. Bytes that are not UTF-8
// compare as they are.
bool same_name_but_case(const char* a, size_t a_len, const char* b, size_t b_len);

// For paths[i] among paths[0, count) (null entries are skipped): when another path has the same
// base name but for case, the end of paths[i]'s folder that tells it from every such twin (its
// last folder, "Vacaciones"; more of the path, "2023\Vacaciones", where the last folders are the
// same too; the whole folder where nothing tells). Written into out (cap bytes, NUL-terminated),
// its length; at most cap - 1 bytes, which keep the folder's end and start at a whole character.
// 0 for a file without a twin, or one with no folder.
size_t twin_folder(const char* const* paths, int count, int i, char* out, size_t cap);
