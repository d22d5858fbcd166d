#pragma once
// The base of the client's windows: the shared window base on the program's attachment and look.
#include <QString>

#include "client/ui/context.h"
#include "platform/ui/window_base.h"

namespace velmor::client {

// Title label text of the client windows when NomEmpresa is empty.
inline constexpr const char* kDesignTitle = "Velmor en Ruta";

class ClientWindow : public ui::TfmVirgen {
  public:
    ClientWindow(ClientContext& context, const QString& caption, QWidget* parent = nullptr)
        : ui::TfmVirgen(context.look, &context.database, caption, QString::fromUtf8(kDesignTitle),
                        parent),
          context_(context) {}

  protected:
    ClientContext& context() const { return context_; }
    ProgramValues& values() const { return context_.values; }

  private:
    ClientContext& context_;
};

}  // namespace velmor::client
