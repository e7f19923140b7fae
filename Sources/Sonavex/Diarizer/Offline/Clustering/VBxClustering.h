#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Log/Signpost.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerConfig.h"
#include "Sonavex/Diarizer/Offline/Core/OfflineDiarizerTypes.h"
#include "Sonavex/Diarizer/Offline/Extraction/PLDATransform.h"
#include "Sonavex/Shared/AppLogger.h"

namespace sonavex {

// Refines agglomerative labels of a recording's embeddings by variational Bayes on their PLDA
// features: a mixture (no speaker transitions) with zero mean, across-speaker variances psi
// and identity within-speaker covariance, warm-started from the labels. Pure computation on
// the caller's thread; never throws.
class VBxClustering {
  public:
    // The smoothing of the warm start: a one-hot row becomes softmax(7 × row).
    static constexpr double initialSmoothing = 7.0;

    struct Inference {
        // T × K responsibilities, row by row.
        std::vector<double> gamma;
        std::vector<double> pi;
        // The lower bound after each iteration run.
        std::vector<double> elbos;
    };

    // Reads vbx.maxIterations, vbx.convergenceTolerance and the warm start's Fa and Fb from
    // the configuration, and only psi from the transform.
    VBxClustering(OfflineDiarizerConfig config, PLDATransform pldaTransform);

    // K = the distinct initial labels (at least 1); a label outside 0...K − 1 starts in the
    // first or last column. Gives T rows of K responsibilities, the priors, one row of hard
    // labels (each row's largest responsibility, ties to the lowest) and the ELBOs. No rows
    // or rows of no values give the empty output; psi of another length runs with variances
    // of 1; a failed inference gives the start with uniform priors and no ELBOs.
    VBxOutput refine(const std::vector<std::vector<double>>& rhoFeatures,
                     const std::vector<int>& initialClusters) const;

    // The inference on flat row-major matrices: `features` T × D, `initialGamma` T × K.
    // ASRError::processingFailed ("VBx frame count", "VBx speaker count" or "VBx feature
    // dimension" and " exceeds supported range") when a size does not fit 32 bits, tested on
    // the sizes alone before anything is read.
    static Inference runVBx(const std::vector<double>& features, std::int64_t frameCount,
                            std::int64_t dimension, const std::vector<double>& phi,
                            std::vector<double> initialGamma, std::int64_t speakerCount,
                            int maxIterations, double epsilon, double Fa, double Fb,
                            double initSmoothing);

  private:
    OfflineDiarizerConfig config_;
    PLDATransform pldaTransform_;
    AppLogger logger_;
    platform::log::Signposter signposter_;
};

}  // namespace sonavex
