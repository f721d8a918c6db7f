#pragma once
// The program icon: a small generating graph with edges in the three index colours.
#include <QIcon>

namespace kalvira {

QIcon kalviraIcon();

}  // namespace kalvira
