#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

// A private system bus (dbus-daemon with a configuration of ours) on which a small
// UDisks2 stand-in (udisks_standin.py) serves block objects: DEVICE=PATH hands out PATH
// opened read-only from Block.OpenDevice, DEVICE=! refuses as polkit does. The process
// is pointed at that bus through DBUS_SYSTEM_BUS_ADDRESS; both programs are ended, by
// their process ids, when the object goes away.
class UDisksStandIn {
 public:
  UDisksStandIn() = default;
  ~UDisksStandIn();
  UDisksStandIn(const UDisksStandIn&) = delete;
  UDisksStandIn& operator=(const UDisksStandIn&) = delete;

  // Why it could not start (no dbus-daemon, no python3-dbus), for GTEST_SKIP.
  testing::AssertionResult Start(const std::vector<std::string>& devices);
  // The calls the stand-in served, one line each ("OpenDevice sdz r").
  std::vector<std::string> Calls() const;

 private:
  TempDir dir_;
  int busPid_ = -1;
  int servicePid_ = -1;
};
