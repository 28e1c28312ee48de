#include "tests/support/JsonSchemaCheck.h"

#include <string>

#include "tests/support/RealImage.h"

testing::AssertionResult MatchesSchema(const std::filesystem::path& json, const char* schema) {
  constexpr const char* kCheck =
      "import json, sys, jsonschema\n"
      "schema = json.load(open(sys.argv[1]))\n"
      "jsonschema.Draft202012Validator.check_schema(schema)\n"
      "doc = json.loads(open(sys.argv[2], 'rb').read().decode('utf-8', 'strict'))\n"
      "jsonschema.Draft202012Validator(schema).validate(doc)\n";
  const ToolResult check =
      RunTool({"python3", "-c", kCheck, std::string(SV_CLI_SCHEMA_DIR) + "/" + schema, json.string()});
  if (check.exitCode == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << json << " does not match " << schema << ": " << check.err;
}
