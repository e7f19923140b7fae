#!/usr/bin/env bash
# Runs the runtime-environment check (scripts/check-runtime-environment.sh) on trees of one
# planted source each, and fails when a verdict is not the one the case expects: every way of
# making an ONNX Runtime environment outside its one place is refused, and using that one
# environment, naming the type in a comment, or a test's own environment is not.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

# verdict|planted source|its one line
cases='refuse|Sources/Platform/ML/OnnxRuntime/OnnxModel.cpp|static Ort::Env env(ORT_LOGGING_LEVEL_ERROR, "bench");
refuse|bench/bench_planted.cpp|auto* env = new Ort::Env(ORT_LOGGING_LEVEL_WARNING, "bench");
refuse|bench/bench_planted.cpp|Ort::Env env;
refuse|bench/bench_planted.cpp|Ort::Env environment{};
refuse|fuzz/PlantedFuzzer.cpp|return Ort::Session(Ort::Env(), path.c_str(), options);
refuse|fuzz/PlantedFuzzer.cpp|auto env = std::make_unique<Ort::Env>(ORT_LOGGING_LEVEL_ERROR, "fuzz");
refuse|Sources/Sonavex/Planted.h|std::optional< Ort::Env > environment;
refuse|Sources/Sonavex/Planted.h|struct QuietEnvironment : public Ort::Env {};
refuse|Sources/Sonavex/Planted.cpp|Ort::GetApi().CreateEnv(ORT_LOGGING_LEVEL_WARNING, "x", &env);
refuse|Sources/Sonavex/Planted.cpp|api->CreateEnvWithGlobalThreadPools(level, "x", options, &env);
refuse|Sources/Sonavex/Planted.cpp|using namespace Ort;
refuse|Sources/Sonavex/Planted.cpp|using Ort::Env;
refuse|Sources/Sonavex/Planted.cpp|namespace ort = Ort;
refuse|Sources/Sonavex/Planted.cpp|int x = 1; /* a comment */ static Ort::Env env;
accept|Sources/Platform/ML/OnnxRuntime/OnnxRuntimeEnvironment.cpp|return new Ort::Env(ORT_LOGGING_LEVEL_WARNING, "talvoro", forwardRuntimeLog, nullptr);
accept|bench/bench_planted.cpp|return Ort::Session(platform::ml::onnx::runtimeEnvironment(), path.c_str(), options);
accept|Sources/Platform/ML/OnnxRuntime/Planted.h|Ort::Env& runtimeEnvironment();
accept|Sources/Platform/ML/OnnxRuntime/Planted.h|struct Env;
accept|Sources/Sonavex/Planted.cpp|// Never Ort::Env env(...) here: the runtime would start its telemetry.
accept|Sources/Sonavex/Planted.cpp|/* new Ort::Env() */ int unrelated = 0;
accept|Sources/Sonavex/Planted.cpp|Ort::SessionOptions options;
accept|Tests/PlatformTests/Planted.cpp|static Ort::Env bare(ORT_LOGGING_LEVEL_WARNING, "probe");'

failures=0
number=0
while IFS='|' read -r verdict source line; do
  number=$((number + 1))
  mkdir -p "$tree/$number/$(dirname "$source")"
  printf '%s\n' "$line" >"$tree/$number/$source"
  if "$root/scripts/check-runtime-environment.sh" "$tree/$number" >/dev/null; then
    got=accept
  else
    got=refuse
  fi
  if [[ "$got" != "$verdict" ]]; then
    echo "expected to $verdict, but the check did $got: $source: $line"
    failures=$((failures + 1))
  fi
done <<<"$cases"
if ((failures > 0)); then
  echo "$failures of $number verdicts of the runtime-environment check are wrong"
  exit 1
fi
