#pragma once

#include <gtest/gtest.h>

#include <filesystem>

// Validates a JSON file against one of the CLI's schemas (cli/schema) with
// python3-jsonschema: the file must be strict UTF-8 JSON and match the schema.
testing::AssertionResult MatchesSchema(const std::filesystem::path& json, const char* schema);
