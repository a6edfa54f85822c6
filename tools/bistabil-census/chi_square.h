// How likely a chi-square this large or larger is by chance alone.
#ifndef BISTABIL_CENSUS_CHI_SQUARE_H
#define BISTABIL_CENSUS_CHI_SQUARE_H

namespace bistabil_census {

// P(X >= chi_square) for X chi-square distributed on `freedom` degrees of freedom, 1 or more:
// from Boost.Math, so that the tail far below a double's epsilon is still right.
double ChiSquareAbove(double chi_square, int freedom);

}  // namespace bistabil_census

#endif  // BISTABIL_CENSUS_CHI_SQUARE_H
