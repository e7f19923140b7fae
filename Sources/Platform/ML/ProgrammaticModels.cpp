/*
 * Lets models that exist as functions in the running process pass through the same compile and
 * load steps as models on disk. A registry shared by the whole process, keyed by model name and
 * function name, holds the models, while the files on disk hold just a name. Compiling carries
 * that name from a source package to a compiled folder; loading reads it back and wraps a copy of
 * the registered model. So a model has to be registered before its package is compiled or its
 * folder loaded, and again in each new process.
 */
#include "Platform/ML/ProgrammaticModels.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "Platform/Coding/JSON.h"
#include "Platform/Errors/Error.h"
#include "Platform/Files/FileManager.h"
#include "Platform/ML/MLModelError.h"

namespace platform::ml {

namespace {

// Both kinds of file use this key, for writing and for reading, so changing it makes folders
// already on disk unrecognisable.
constexpr const char* markerKey = "programmaticModel";

using RegistryKey = std::pair<std::string, std::string>;  // model name, function name

// The mutex guards the map and is not recursive, so code holding it must not call a helper that
// locks it again.
struct ProgrammaticRegistry {
    std::mutex mutex;
    std::map<RegistryKey, ProgrammaticModel> models;
};

// The registry is allocated on first use and deliberately not destroyed, so it can still be used
// while other static objects are being torn down at exit.
ProgrammaticRegistry& programmaticRegistry() {
    static auto* registry = new ProgrammaticRegistry();
    return *registry;
}

// Returns a copy, so the lock is free again before the model runs, and replacing the entry later
// does not disturb whoever uses the copy.
std::optional<ProgrammaticModel> registeredModel(const RegistryKey& key) {
    auto& registry = programmaticRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.models.find(key);
    if (found == registry.models.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool hasModelNamed(const std::string& name) {
    auto& registry = programmaticRegistry();
    std::lock_guard lock(registry.mutex);
    // Keys sort by model name, then function name, and the empty function name sorts first, so the
    // search lands on the name's first entry if it has one. With ("a", "f") and ("b", "")
    // registered, "a" lands on its own entry, while "aa" lands on "b" and is reported as unknown.
    const auto found = registry.models.lower_bound({name, {}});
    return found != registry.models.end() && found->first.first == name;
}

// The model name that a folder's marker (or manifest) file holds; none when the folder has no
// such file or it names no model.
std::optional<std::string> namedModel(const std::filesystem::path& folder,
                                      std::string_view fileName) {
    if (!files::isDirectory(folder)) {
        return std::nullopt;
    }
    std::string contents;
    try {
        contents = files::readContents(folder / fileName);
    } catch (const Error&) {
        return std::nullopt;
    }
    // With exceptions turned off, text that is not JSON comes back as a discarded value. Other
    // compiled models have a file of the same name with other contents, so a failed parse is an
    // ordinary "no" for canLoad.
    const auto marker = json::Value::parse(contents, nullptr, false);
    if (marker.is_discarded() || !marker.is_object() || !marker.contains(markerKey) ||
        !marker[markerKey].is_string()) {
        return std::nullopt;
    }
    return marker[markerKey].get<std::string>();
}

std::optional<std::string> markedModelName(const std::filesystem::path& folder) {
    return namedModel(folder, programmaticModelMarkerFileName);
}

std::optional<std::string> sourceModelName(const std::filesystem::path& package) {
    return namedModel(package, programmaticModelSourceFileName);
}

class ProgrammaticImplementation final : public MLModelImplementation {
  public:
    explicit ProgrammaticImplementation(ProgrammaticModel model) : model_(std::move(model)) {}

    const MLModelDescription& description() const override { return model_.description; }

    MLFeatureDictionary evaluate(const MLFeatureProvider& input, MLState* state) const override {
        return model_.function(input, state);
    }

    std::vector<MLFeatureDictionary> evaluateBatch(
        const std::vector<const MLFeatureProvider*>& inputs) const override {
        // An empty std::function tests as false, which sends a model without a batch function to
        // the base class.
        return model_.batchFunction ? model_.batchFunction(inputs)
                                    : MLModelImplementation::evaluateBatch(inputs);
    }

  private:
    ProgrammaticModel model_;
};

class ProgrammaticBackend final : public MLModelBackend {
  public:
    bool canLoad(const std::filesystem::path& path) const override {
        return markedModelName(path).has_value();
    }

    std::shared_ptr<const MLModelImplementation> load(
        const std::filesystem::path& path,
        const MLModelConfiguration& configuration) const override {
        // The marker is read anew, so load does not depend on an earlier canLoad call or on the
        // folder being unchanged since.
        const auto name = markedModelName(path);
        if (!name) {
            throw MLModelError::unsupportedModel(path);
        }
        // No function name in the configuration becomes the empty string, the key used when a
        // model is registered without one. A model registered just under "f" is therefore not
        // found unless the configuration asks for "f".
        const auto functionName = configuration.functionName.value_or("");
        if (auto model = registeredModel({*name, functionName})) {
            return std::make_shared<ProgrammaticImplementation>(std::move(*model));
        }
        // Tells a wrong function name apart from a model that is not registered at all.
        if (!functionName.empty() && hasModelNamed(*name)) {
            throw MLModelError::modelLoadFailed(
                path, "the model '" + *name + "' has no function '" + functionName + "'");
        }
        throw MLModelError::modelLoadFailed(
            path, "no programmatic model named '" + *name + "' is registered");
    }

    bool canCompile(const std::filesystem::path& source) const override {
        return sourceModelName(source).has_value();
    }

    // A programmatic model has no weights to convert: its compiled form is the marker naming
    // it. The name is checked now, as a compiler checks the model it reads, so that a package
    // naming nothing fails here rather than at every load of what it produced.
    void compile(const std::filesystem::path& source,
                 const std::filesystem::path& destination) const override {
        const auto name = sourceModelName(source);
        if (!name) {
            throw MLModelError::modelCompilationFailed(source, "the package names no model");
        }
        // Any function registered under the name will do, because the function is chosen at load
        // time and is not part of the marker.
        if (!hasModelNamed(*name)) {
            throw MLModelError::modelCompilationFailed(
                source, "no programmatic model named '" + *name + "' is registered");
        }
        writeProgrammaticModelFolder(destination, *name);
    }
};

}  // namespace

void registerProgrammaticModel(const std::string& name, ProgrammaticModel model,
                               const std::string& functionName) {
    auto& registry = programmaticRegistry();
    std::lock_guard lock(registry.mutex);
    registry.models.insert_or_assign({name, functionName}, std::move(model));
}

void unregisterProgrammaticModel(const std::string& name) {
    auto& registry = programmaticRegistry();
    std::lock_guard lock(registry.mutex);
    std::erase_if(registry.models, [&](const auto& entry) { return entry.first.first == name; });
}

void writeProgrammaticModelFolder(const std::filesystem::path& folder, const std::string& name) {
    files::createDirectory(folder);
    files::writeAtomically(folder / programmaticModelMarkerFileName,
                           json::Value{{markerKey, name}}.dump());
}

void writeProgrammaticModelSource(const std::filesystem::path& package, const std::string& name) {
    files::createDirectory(package);
    files::writeAtomically(package / programmaticModelSourceFileName,
                           json::Value{{markerKey, name}}.dump());
}

// The backend has no fields, so one instance can serve all callers.
std::shared_ptr<MLModelBackend> programmaticModelBackend() {
    static const auto backend = std::make_shared<ProgrammaticBackend>();
    return backend;
}

}  // namespace platform::ml
