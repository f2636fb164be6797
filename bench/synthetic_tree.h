// For benchmarks: a synthetic site document folder of 200,000 files with Korean names in 20,221
// folders (20 areas, 10 trades each, 100 leaf folders of 10 files), made once and kept.
#pragma once

#include <QString>

namespace bench {

inline constexpr int AREAS = 20;
inline constexpr int TRADES = 10;
inline constexpr int LEAVES = 100;
inline constexpr int FILES = 10;

// Where the tree is kept between runs (in the system's temporary folder).
QString default_tree();
// The folder of area `a` (from 0).
QString area_path(const QString& root, int a);
// Makes the tree below `root` unless a finished one is there; false when a file cannot be made.
bool make_tree(const QString& root);

} // namespace bench
