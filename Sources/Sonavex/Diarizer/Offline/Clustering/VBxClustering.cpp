/*
 * Refines a first labelling of feature rows by variational inference over a mixture of speakers.
 * refine flattens the rows, turns the labels into one-hot responsibilities and hands both to
 * runVBx, then reads hard labels off the responsibilities that come back. Each pass of runVBx
 * estimates the speakers from the current responsibilities, then the responsibilities from the
 * speakers, then the priors, and finally the lower bound that decides whether to stop. The order
 * matters, since each step reads what the one before it wrote.
 */
#include "Sonavex/Diarizer/Offline/Clustering/VBxClustering.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "Platform/DSP/Blas.h"
#include "Platform/Text/NumberFormatting.h"
#include "Sonavex/Shared/ASRError.h"
#include "Sonavex/Shared/ConfigChecks.h"

namespace sonavex {

namespace {

using platform::dsp::blas::Transpose;

constexpr double varianceFloor = 1e-12;
constexpr double precisionCap = 1e12;
constexpr double priorFloor = 1e-8;
constexpr double logTwoPi = 1.8378770664093453;

// The refusal of a size the solver's 32-bit indices do not reach.
ASRError beyondRange(const ConfigChecks::BeyondInt32& fault) {
    return ASRError::processingFailed(std::string(fault.field) + " exceeds supported range");
}

// Each row of K values divided by its sum; a row whose sum is not positive and finite becomes
// uniform.
void normalizeRows(std::vector<double>& matrix, std::size_t columns) {
    // `columns` must be at least 1 and divide the matrix size, or the loop would not advance or
    // would read past the last row.
    for (std::size_t start = 0; start < matrix.size(); start += columns) {
        double sum = 0;
        for (std::size_t k = 0; k < columns; ++k) {
            sum += matrix[start + k];
        }
        // A NaN sum fails the first comparison and an infinite one the second, so neither spreads
        // into the row.
        const bool usable = sum > 0 && std::isfinite(sum);
        for (std::size_t k = 0; k < columns; ++k) {
            matrix[start + k] =
                usable ? matrix[start + k] / sum : 1.0 / static_cast<double>(columns);
        }
    }
}

// Row by row: softmax(scale × row) with the row maximum taken out first.
void smoothRows(std::vector<double>& matrix, std::size_t columns, double scale) {
    for (std::size_t start = 0; start < matrix.size(); start += columns) {
        // Subtracting the maximum makes the largest exponent 0, so exp cannot overflow. With scale
        // 7, [1, 0, 0] becomes 1, e^-7 and e^-7, which is about 0.998, 0.001 and 0.001 after
        // division.
        double maximum = -std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < columns; ++k) {
            maximum = std::max(maximum, scale * matrix[start + k]);
        }
        double sum = 0;
        for (std::size_t k = 0; k < columns; ++k) {
            matrix[start + k] = std::exp(scale * matrix[start + k] - maximum);
            sum += matrix[start + k];
        }
        const bool usable = sum > 0 && std::isfinite(sum);
        for (std::size_t k = 0; k < columns; ++k) {
            matrix[start + k] =
                usable ? matrix[start + k] / sum : 1.0 / static_cast<double>(columns);
        }
    }
}

// The map is ordered by label, so labels 1, 0, 0 print as "[0: 2, 1: 1]"; no labels print as "[]".
std::string histogramText(const std::map<int, int>& counts) {
    std::string text = "[";
    for (const auto& [label, count] : counts) {
        text +=
            (text.size() > 1 ? ", " : "") + std::to_string(label) + ": " + std::to_string(count);
    }
    return text + "]";
}

}  // namespace

VBxClustering::VBxClustering(OfflineDiarizerConfig config, PLDATransform pldaTransform)
    : config_(std::move(config)),
      pldaTransform_(std::move(pldaTransform)),
      logger_("OfflineVBx"),
      signposter_("com.sonavex.diarization", std::string(platform::log::pointsOfInterestCategory)) {
}

VBxOutput VBxClustering::refine(const std::vector<std::vector<double>>& rhoFeatures,
                                const std::vector<int>& initialClusters) const {
    const auto frames = static_cast<std::int64_t>(rhoFeatures.size());
    if (frames == 0) {
        return {};
    }
    const auto dimension = static_cast<std::int64_t>(rhoFeatures.front().size());
    if (dimension == 0) {
        logger_.error("VBx received empty feature vectors");
        return {};
    }
    const platform::log::SignpostInterval interval(signposter_, "VBx Clustering Algorithm");
    auto phi = pldaTransform_.psi();
    if (static_cast<std::int64_t>(phi.size()) != dimension) {
        logger_.warning("PLDA psi dimension (" + std::to_string(phi.size()) +
                        ") mismatches rho dimension (" + std::to_string(dimension) +
                        "); falling back to identity");
        phi.assign(static_cast<std::size_t>(dimension), 1.0);
    }
    std::map<int, int> counts;
    for (const int label : initialClusters) {
        ++counts[label];
    }
    // The count of distinct labels, not the highest label plus one: 0, 0, 5 give 2 speakers, and
    // the clamp below puts label 5 in column 1.
    const auto speakers = std::max<std::int64_t>(1, static_cast<std::int64_t>(counts.size()));
    logger_.debug("VBx warm start clusters: " + std::to_string(speakers) +
                  " histogram: " + histogramText(counts));

    std::vector<double> features;
    features.reserve(static_cast<std::size_t>(frames * dimension));
    for (const auto& row : rhoFeatures) {
        // Rows of another length are cut or padded so that the matrix stays T × D.
        for (std::int64_t d = 0; d < dimension; ++d) {
            features.push_back(d < std::ssize(row) ? row[static_cast<std::size_t>(d)] : 0.0);
        }
    }
    const auto width = static_cast<std::size_t>(speakers);
    // If there are fewer labels than rows, the remaining rows stay all zero here, and the
    // smoothing in runVBx turns them into uniform ones.
    std::vector<double> start(static_cast<std::size_t>(frames) * width,
                              initialClusters.empty() ? 1.0 / static_cast<double>(speakers) : 0.0);
    for (std::size_t t = 0; t < initialClusters.size() && t < static_cast<std::size_t>(frames);
         ++t) {
        const auto column = std::clamp<std::int64_t>(initialClusters[t], 0, speakers - 1);
        start[t * width + static_cast<std::size_t>(column)] = 1.0;
    }

    Inference inference;
    try {
        // `start` is passed as a copy, because the handler below still needs it when runVBx
        // throws; moving it in would leave nothing to fall back on.
        inference =
            runVBx(features, frames, dimension, phi, start, speakers, config_.vbx.maxIterations,
                   config_.vbx.convergenceTolerance, config_.clustering.warmStartFa,
                   config_.clustering.warmStartFb, initialSmoothing);
    } catch (const std::exception& error) {
        logger_.error(std::string("VBx failed to prepare BLAS arguments: ") + error.what());
        inference = {start, std::vector<double>(width, 1.0 / static_cast<double>(speakers)), {}};
    }

    VBxOutput output;
    output.hardClusters.emplace_back();
    for (std::int64_t t = 0; t < frames; ++t) {
        // gamma is row-major with one column per speaker, so row t begins at t × speakers.
        const auto first = inference.gamma.begin() + t * speakers;
        std::vector<double> row(first, first + speakers);
        int best = 0;
        for (std::size_t k = 1; k < row.size(); ++k) {
            if (row[k] > row[static_cast<std::size_t>(best)]) {
                best = static_cast<int>(k);
            }
        }
        output.hardClusters.front().push_back(best);
        output.gamma.push_back(std::move(row));
    }
    // minmax_element gives end iterators for an empty range, which must not be dereferenced.
    if (inference.pi.empty()) {
        logger_.debug("VBx mixture weights unavailable");
    } else {
        const auto [low, high] = std::minmax_element(inference.pi.begin(), inference.pi.end());
        logger_.debug("VBx mixture weights \u2013 min: " + platform::text::shortestDecimal(*low) +
                      ", max: " + platform::text::shortestDecimal(*high) +
                      ", count: " + std::to_string(inference.pi.size()));
    }
    output.pi = std::move(inference.pi);
    output.elbos = std::move(inference.elbos);
    // The number of columns, which can exceed the number of labels in use: a speaker may end with
    // no row where it is the largest.
    output.numClusters = static_cast<int>(speakers);
    return output;
}

VBxClustering::Inference VBxClustering::runVBx(
    const std::vector<double>& features, std::int64_t frameCount, std::int64_t dimension,
    const std::vector<double>& phi, std::vector<double> initialGamma, std::int64_t speakerCount,
    int maxIterations, double epsilon, double Fa, double Fb, double initSmoothing) {
    // The checks come before the narrowing casts, since the BLAS calls take their sizes and
    // strides as int.
    ConfigChecks::requireInt32(frameCount, "VBx frame count", beyondRange);
    ConfigChecks::requireInt32(speakerCount, "VBx speaker count", beyondRange);
    ConfigChecks::requireInt32(dimension, "VBx feature dimension", beyondRange);
    const int T = static_cast<int>(frameCount);
    const int K = static_cast<int>(speakerCount);
    const int D = static_cast<int>(dimension);
    const auto t = static_cast<std::size_t>(T);
    const auto k = static_cast<std::size_t>(K);
    const auto d = static_cast<std::size_t>(D);

    auto gamma = std::move(initialGamma);
    // A negative initSmoothing leaves the start unsmoothed; the normalisation that follows is what
    // then makes its rows sum to 1.
    if (initSmoothing >= 0) {
        smoothRows(gamma, k, initSmoothing);
    }
    normalizeRows(gamma, k);
    std::vector<double> pi(k, 1.0 / static_cast<double>(K));

    std::vector<double> variances(d);
    std::vector<double> scale(d);
    for (std::size_t i = 0; i < d; ++i) {
        // The floor keeps the square root defined for a zero or negative variance.
        variances[i] = std::max(phi[i], varianceFloor);
        scale[i] = std::sqrt(variances[i]);
    }
    std::vector<double> rho(t * d);
    std::vector<double> constant(t);
    for (std::size_t row = 0; row < t; ++row) {
        double squares = 0;
        for (std::size_t i = 0; i < d; ++i) {
            const double x = features[row * d + i];
            squares += x * x;
            rho[row * d + i] = x * scale[i];
        }
        // The log density of the row under a standard normal: for [1, 1] it is −0.5 × (2 + 2 ×
        // 1.8379), about −2.838. It is the same for each speaker, so it cancels out of the
        // responsibilities and counts only in the evidence.
        constant[row] = -0.5 * (squares + static_cast<double>(D) * logTwoPi);
    }

    const double ratio = Fa / Fb;
    const std::vector<double> ones(t, 1.0);
    std::vector<double> totals(k);
    std::vector<double> precision(k * d);
    std::vector<double> weighted(k * d);
    std::vector<double> alpha(k * d);
    std::vector<double> quadratic(k);
    std::vector<double> logLikelihood(t * k);
    std::vector<double> logPrior(k);
    Inference inference;
    // The max keeps a negative maxIterations from turning into a huge unsigned size.
    inference.elbos.reserve(static_cast<std::size_t>(std::max(1, maxIterations)));

    // With maxIterations at 0 or below, the prepared start is returned with uniform priors and no
    // bounds.
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        // Multiplying the transposed gamma by ones sums its columns: totals[c] is the number of
        // rows speaker c accounts for, in fractions.
        platform::dsp::blas::dgemv(Transpose::transposed, T, K, 1.0, gamma.data(), K, ones.data(),
                                   1, 0.0, totals.data(), 1);
        for (std::size_t c = 0; c < k; ++c) {
            for (std::size_t i = 0; i < d; ++i) {
                // With ratio 0.5, total 4 and variance 2 the denominator is 5 and the stored value
                // 0.2. `precision` thus holds a posterior variance, which shrinks as a speaker
                // gains rows; a speaker without rows keeps the prior's 1.
                const double denominator = 1.0 + ratio * totals[c] * variances[i];
                precision[c * d + i] =
                    denominator <= varianceFloor ? precisionCap : 1.0 / denominator;
            }
        }
        // weighted = gammaᵀ × rho, a K × D matrix with each speaker's responsibility-weighted
        // feature sums.
        platform::dsp::blas::dgemm(Transpose::transposed, Transpose::none, K, D, T, 1.0,
                                   gamma.data(), K, rho.data(), D, 0.0, weighted.data(), D);
        for (std::size_t c = 0; c < k; ++c) {
            double sum = 0;
            for (std::size_t i = 0; i < d; ++i) {
                const auto at = c * d + i;
                // alpha is the posterior mean of the speaker. Its square plus the posterior
                // variance is the expected square, so `quadratic` carries the uncertainty of the
                // estimate too.
                alpha[at] = ratio * precision[at] * weighted[at];
                sum += (alpha[at] * alpha[at] + precision[at]) * variances[i];
            }
            quadratic[c] = sum;
            // These are the priors of the previous pass. The floor keeps the logarithm finite,
            // about −18.4 at the least, so a speaker whose weight fell to 0 can still win rows
            // back.
            logPrior[c] = std::log(std::max(pi[c], priorFloor));
        }
        // logLikelihood = rho × alphaᵀ, a T × K matrix; at this point it holds only the cross
        // term, and the loop below completes it in place.
        platform::dsp::blas::dgemm(Transpose::none, Transpose::transposed, T, K, D, 1.0, rho.data(),
                                   D, alpha.data(), D, 0.0, logLikelihood.data(), K);

        double evidence = 0;
        for (std::size_t row = 0; row < t; ++row) {
            double* r = logLikelihood.data() + row * k;
            double maximum = -std::numeric_limits<double>::infinity();
            for (std::size_t c = 0; c < k; ++c) {
                r[c] = Fa * (r[c] - 0.5 * quadratic[c] + constant[row]) + logPrior[c];
                maximum = std::max(maximum, r[c]);
            }
            double sum = 0;
            for (std::size_t c = 0; c < k; ++c) {
                // Scores of −1000 and −1001 would both underflow to 0 in exp. With the maximum
                // taken out they give 1 and 0.368, so the responsibilities are 0.731 and 0.269,
                // and the row's evidence is −1000 + log(1.368).
                sum += std::exp(r[c] - maximum);
            }
            const bool usable = sum > 0 && std::isfinite(sum);
            for (std::size_t c = 0; c < k; ++c) {
                gamma[row * k + c] =
                    usable ? std::exp(r[c] - maximum) / sum : 1.0 / static_cast<double>(K);
            }
            evidence += usable ? maximum + std::log(sum) : maximum;
        }

        // gamma has just changed, so the sums are taken again before they become priors: totals of
        // 6 and 2 give 0.75 and 0.25.
        platform::dsp::blas::dgemv(Transpose::transposed, T, K, 1.0, gamma.data(), K, ones.data(),
                                   1, 0.0, totals.data(), 1);
        double total = 0;
        for (const double value : totals) {
            total += value;
        }
        const bool usable = total > 0 && std::isfinite(total);
        for (std::size_t c = 0; c < k; ++c) {
            pi[c] = usable ? totals[c] / total : 1.0 / static_cast<double>(K);
        }

        double logPrecisions = 0;
        double precisions = 0;
        double alphas = 0;
        for (std::size_t at = 0; at < k * d; ++at) {
            logPrecisions += std::log(precision[at]);
            precisions += precision[at];
            alphas += alpha[at] * alpha[at];
        }
        // The evidence minus Fb times the divergence of the speaker posteriors from their prior.
        // An entry still at the prior, with precision 1 and alpha 0, adds 0 − 1 − 0 + 1 = 0, so
        // unused speakers cost nothing.
        const double elbo = evidence + Fb / 2 *
                                           (logPrecisions - precisions - alphas +
                                            static_cast<double>(K) * static_cast<double>(D));
        inference.elbos.push_back(elbo);
        // The newest bound is already in the list, so the previous one is second from the end, and
        // the first pass has none. The absolute change is tested, so a small drop ends the loop as
        // well; an epsilon of 0 never does.
        if (iteration > 0 &&
            std::abs(elbo - inference.elbos[inference.elbos.size() - 2]) < epsilon) {
            break;
        }
    }
    inference.gamma = std::move(gamma);
    inference.pi = std::move(pi);
    return inference;
}

}  // namespace sonavex
