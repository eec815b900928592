#pragma once

#include "OrlentisDesign/LibraryCardSurface.h"

namespace orlentis {

class DesignLabel;

// The catalog's last error, or the sentence of an edit it refused, in red on a card. It stays in
// its page and hides while there is nothing to say.
class CatalogErrorCard final : public LibraryCardSurface {
    Q_OBJECT
public:
    explicit CatalogErrorCard(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;

private:
    DesignLabel* m_label = nullptr;
};

} // namespace orlentis
