/*
 * Builds the sets of model files that the two Chatterbox synthesizers require. Fixed sets are
 * built on the first call and shared by reference, while the set for a capacity is returned by
 * value.
 */
#include "Sonavex/ModelNames/ModelNamesChatterbox.h"

#include "Sonavex/ModelNames/ModelNamesSupport.h"

namespace sonavex::ModelNames {

using support::fileSet;

const std::set<std::string>& Chatterbox::requiredModels() {
    static const auto names = fileSet({prefillFile, decodeFile, flowFile, vocoderFile});
    return names;
}

const std::set<std::string>& ChatterboxNano::requiredModels() {
    static const auto names = fileSet({prefillFile, decodeFile, flowFile, vocoderFile});
    return names;
}

// Extended swaps only the flow (N500 for N1000) and the vocoder (T1000 for T2000).
std::set<std::string> ChatterboxNano::requiredModels(ChatterboxNanoOutputCapacity capacity) {
    switch (capacity) {
        case ChatterboxNanoOutputCapacity::standard:
            return requiredModels();
        case ChatterboxNanoOutputCapacity::extended:
            return fileSet({prefillFile, decodeFile, flowFileExtended, vocoderFileExtended});
    }
    // A value that matches no case gets the standard set.
    return requiredModels();
}

}  // namespace sonavex::ModelNames
