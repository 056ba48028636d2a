#pragma once

#include "framework/document.h"

class CCatalogueView;

// The catalogue as a document: no data of its own; the rows live in its one view.
class CTembroliaDoc : public framework::Document
{
public:
    bool OnNewDocument() override;
    void Serialize(core::Archive &archive) override;

private:
    CCatalogueView *view() const;
};
