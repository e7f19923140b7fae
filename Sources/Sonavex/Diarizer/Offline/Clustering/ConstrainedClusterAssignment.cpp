/*
 * Splits the embeddings by window, solves one assignment per window and writes the chosen columns
 * back to the embeddings' original positions.
 */
#include "Sonavex/Diarizer/Offline/Clustering/ConstrainedClusterAssignment.h"

#include <map>
#include <stdexcept>

#include "Sonavex/Diarizer/HungarianAssignment.h"

namespace sonavex::ConstrainedClusterAssignment {

std::vector<int> assign(const std::vector<std::vector<double>>& scores,
                        const std::vector<std::int64_t>& chunkIndices) {
    if (scores.size() != chunkIndices.size()) {
        throw std::invalid_argument("Constrained assignment needs one window index per row");
    }
    std::map<std::int64_t, std::vector<std::size_t>> rowsByWindow;
    for (std::size_t row = 0; row < chunkIndices.size(); ++row) {
        rowsByWindow[chunkIndices[row]].push_back(row);
    }

    // Rows that win no cluster keep this value: a window of 3 rows with 2 clusters leaves one of
    // them at -2.
    std::vector<int> clusters(scores.size(), unassigned);
    for (const auto& [window, rows] : rowsByWindow) {
        std::vector<std::vector<double>> windowScores;
        windowScores.reserve(rows.size());
        for (const auto row : rows) {
            windowScores.push_back(scores[row]);
        }
        const auto columns = HungarianAssignment::maxScoreAssignment(windowScores);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A negative column means the row was left without a cluster. Column i belongs to the
            // window's i-th row, so rows[i] leads back to the input row.
            if (columns[i] >= 0) {
                clusters[rows[i]] = static_cast<int>(columns[i]);
            }
        }
    }
    return clusters;
}

}  // namespace sonavex::ConstrainedClusterAssignment
