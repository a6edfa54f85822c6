#include "bistabil-census/chi_square.h"

#include <boost/math/distributions/chi_squared.hpp>

namespace bistabil_census {

double ChiSquareAbove(double chi_square, int freedom) {
    // The complement is computed as itself, not as 1 - cdf, which would be 0 below 1e-16.
    const boost::math::chi_squared_distribution<double> distribution(freedom);
    return boost::math::cdf(boost::math::complement(distribution, chi_square));
}

}  // namespace bistabil_census
