// Models downloaded for local AI tools: Ollama's, whose blob files several models may share, and
// the self-contained model folders and files of LM Studio, Hugging Face's cache and GPT4All.
//
// An Ollama model counts only the blobs no other model names, and removing models takes their
// manifests first and then only blobs that no manifest left on disk may still name.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CleanerCore/CleanReport.h"
#include "CleanerCore/ScanPreferences.h"
#include "SafetyKit/RemovalGate.h"

namespace kiv {

namespace OllamaModels {

// The folder Ollama names after its public registry, the first one below the manifests folder.
inline constexpr const char* defaultRegistry = "registry.ollama.ai";

struct Model {
    std::string manifest;
    std::string name;
    std::int64_t ownBytes = 0;  // the manifest plus the blobs no other model names
    bool operator==(const Model&) const = default;
};

// "sha256:" and 64 hexadecimal digits of either case.
bool isValidDigest(std::string_view digest);
// Manifest files at most 6 levels below root/models/manifests, in code-point order.
std::vector<std::string> manifestPaths(const std::string& root);
// The valid digests a manifest's layers and config name; none when it cannot be read or decoded.
std::optional<std::set<std::string>> digests(const std::string& manifest);
std::string modelName(const std::string& manifest, const std::string& root);
std::vector<Model> models(const std::string& root);
std::string blobPath(const std::string& root, const std::string& digest);

}  // namespace OllamaModels

namespace aimodels {

inline constexpr const char* ollamaRuleID = "special.ollama";
inline constexpr const char* ruleID = "junk.ai-models";
inline constexpr const char* ollamaBundleID = "com.electron.ollama";
// GPT4All keeps its models in a folder named after its maker's web domain.
inline constexpr const char* gpt4allMakerFolder = "nomic.ai";

// Ollama's models, then the other tools' models, each by the order of its store.
std::vector<ScanItem> find(const ScanContext& context);
// One result per item, in the given order; blobs freed count towards the first removed model
// that named them.
std::vector<ItemResult> removeOllama(const std::vector<ScanItem>& items, const RemovalGate& gate,
                                     const CancellationFlag& cancel);

}  // namespace aimodels

}  // namespace kiv
