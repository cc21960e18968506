/*
 * Ranks known names or numbers by how close each is to one the host does not know, and joins the
 * closest into a comma-separated list for an error message. Names are ranked by a case-blind edit
 * distance, and numbers by their absolute difference.
 */
#include "host/core/nearest_names.h"

#include <algorithm>
#include <cctype>

#include "host/files/text.h"

namespace {

// Edit distance between two names, ignoring case.
size_t name_distance(std::string_view a, std::string_view b) {
  // One row of the edit-distance table is kept, so memory grows with b only; row[j] starts as j,
  // the cost of building b's first j characters from nothing.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // diagonal holds the previous row's value at j-1 before that is overwritten, which is the cost
    // of matching a[i-1] with b[j-1]; "Gauge" against "gage" gives 1.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const bool same =
          lower_ascii_letter(a[i - 1]) == lower_ascii_letter(b[j - 1]);
      const size_t next =
          std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = row[j];
      row[j] = next;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string nearest_names(std::string_view name, std::vector<std::string> known,
                          size_t count) {
  // Pairs sort by distance and then by index, so ties keep known's order.
  std::vector<std::pair<size_t, size_t>> ranked;  // distance, place in known
  for (size_t i = 0; i < known.size(); ++i) {
    const std::string_view whole = known[i];
    size_t distance = name_distance(name, whole);
    if (const size_t bang = whole.find('!'); bang != whole.npos)
      distance =
          std::min(distance, name_distance(name, whole.substr(bang + 1)));
    ranked.emplace_back(distance, i);
  }
  std::sort(ranked.begin(), ranked.end());
  std::string list;
  for (size_t i = 0; i < ranked.size() && i < count; ++i)
    list += (i ? ", " : "") + known[ranked[i].second];
  return list;
}

std::string nearest_numbers(int32_t number, std::vector<int32_t> known) {
  const auto distance = [number](int32_t k) {
    // The difference is taken in 64 bits, because INT32_MIN against INT32_MAX would overflow
    // int32.
    const int64_t d = int64_t(k) - number;
    return d < 0 ? -d : d;
  };
  std::sort(known.begin(), known.end(), [&](int32_t a, int32_t b) {
    return distance(a) != distance(b) ? distance(a) < distance(b) : a < b;
  });
  std::string list;
  for (size_t i = 0; i < known.size() && i < 3; ++i)
    list += (i ? ", " : "") + std::to_string(known[i]);
  return list;
}
