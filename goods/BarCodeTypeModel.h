#ifndef BARCODETYPEMODEL_H
#define BARCODETYPEMODEL_H

// The printer's barcode type codes. Their names and printer meanings belong to the scale
// application's own model; here they are plain numbers. The underlying type is fixed, so
// every code a template can carry (0 to 999) is a valid value of the enumeration.
class MBarCodeTypeModel
{
public:
    enum MBarcodeTypes : int
    {
        // The code the generators report unless a template names another one.
        btLayoutDefault = 13
    };
};

#endif // BARCODETYPEMODEL_H
