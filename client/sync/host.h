#pragma once
// What a synchronisation run needs of the program around it: message boxes, progress, and the
// program-wide values and menu that the handshake refreshes. The window implements these on
// its UI thread; tests record them.
#include <string>

namespace velmor::sync {

class Prompt {
  public:
    virtual ~Prompt() = default;
    // Information box with one OK button; returns once it was answered.
    virtual void message(const std::string& text) = 0;
    // Confirmation box with OK and Cancel; true for OK.
    virtual bool confirm(const std::string& text) = 0;
};

class Progress {
  public:
    virtual ~Progress() = default;
    virtual void range(int maximum) = 0;
    virtual void position(int value) = 0;
    // The status line of the download steps.
    virtual void status(const std::string& text) = 0;
};

class ProgramHooks {
  public:
    virtual ~ProgramHooks() = default;
    // Refreshes the agent's menu and the program-wide ClaveAgente; deposits: whether the
    // deposits' buttons show.
    virtual void ActualizaMenuAgente(const std::string& clave, bool deposits) = 0;
    virtual void SetAutCobros(const std::string& value) = 0;
    virtual void SetActivarDepositos(const std::string& value) = 0;
};

// A progress that shows nothing and hooks that leave the program as it is, for runs without the
// program's windows.
class NoProgress : public Progress {
  public:
    void range(int) override {}
    void position(int) override {}
    void status(const std::string&) override {}
};

class NoHooks : public ProgramHooks {
  public:
    void ActualizaMenuAgente(const std::string&, bool) override {}
    void SetAutCobros(const std::string&) override {}
    void SetActivarDepositos(const std::string&) override {}
};

}  // namespace velmor::sync
