// Selects a colour rule for the life of a scope and puts the one before back.
#pragma once
#include "signal/colour_setting.h"

class ColourRuleScope {
  public:
    explicit ColourRuleScope(ColourRule rule) : saved_(ColourSetting) { ColourSetting = rule; }
    ~ColourRuleScope() { ColourSetting = saved_; }
    ColourRuleScope(const ColourRuleScope&) = delete;
    ColourRuleScope& operator=(const ColourRuleScope&) = delete;

  private:
    ColourRule saved_;
};
