// Selects a station profile for the life of a scope and puts the one before back.
#pragma once
#include "core/profile.h"

class ProfileScope {
  public:
    explicit ProfileScope(Profile profile) : saved_(StationProfile) { StationProfile = profile; }
    ~ProfileScope() { StationProfile = saved_; }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

  private:
    Profile saved_;
};
