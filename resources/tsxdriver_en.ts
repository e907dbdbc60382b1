<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MScaleBaseDriver</name>
    <message>
        <source>DO215</source>
        <translation>DO215</translation>
    </message>
    <message>
        <source>DO215 (M3)</source>
        <translation>DO215 (M3)</translation>
    </message>
    <message>
        <source>VE515 (A9)</source>
        <translation>VE515 (A9)</translation>
    </message>
    <message>
        <source>VE515 (A8)</source>
        <translation>VE515 (A8)</translation>
    </message>
    <message>
        <source>VE515 (Intel)</source>
        <translation>VE515 (Intel)</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unknown</translation>
    </message>
</context>
<context>
    <name>MNewScaleType</name>
    <message>
        <source>DO215</source>
        <translation>DO215</translation>
    </message>
    <message>
        <source>VE515</source>
        <translation>VE515</translation>
    </message>
    <message>
        <source>DO215M3</source>
        <translation>DO215M3</translation>
    </message>
</context>
<context>
    <name>MWeightUnit</name>
    <message>
        <source>50 g</source>
        <translation>50 g</translation>
    </message>
    <message>
        <source>g</source>
        <translation>g</translation>
    </message>
    <message>
        <source>10 g</source>
        <translation>10 g</translation>
    </message>
    <message>
        <source>100 g</source>
        <translation>100 g</translation>
    </message>
    <message>
        <source>Kg</source>
        <translation>Kg</translation>
    </message>
    <message>
        <source>Oz</source>
        <translation>Oz</translation>
    </message>
    <message>
        <source>Lb</source>
        <translation>Lb</translation>
    </message>
    <message>
        <source>500 g</source>
        <translation>500 g</translation>
    </message>
    <message>
        <source>600 g</source>
        <translation>600 g</translation>
    </message>
    <message>
        <source>pcs g</source>
        <translation>pcs g</translation>
    </message>
    <message>
        <source>pcs kg</source>
        <translation>pcs kg</translation>
    </message>
    <message>
        <source>pcs oz</source>
        <translation>pcs oz</translation>
    </message>
    <message>
        <source>pcs lb</source>
        <translation>pcs lb</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Undefined</translation>
    </message>
</context>
<context>
    <name>MTS5Cassete</name>
    <message>
        <source>Labels</source>
        <translation>Labels</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Series</translation>
    </message>
    <message>
        <source>No base</source>
        <translation>No base</translation>
    </message>
    <message>
        <source>Incorrect</source>
        <translation>Incorrect</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Not installed</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Undefined</translation>
    </message>
</context>
<context>
    <name>MTS5Label</name>
    <message>
        <source>Labels</source>
        <translation>Labels</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Series</translation>
    </message>
    <message>
        <source>No calback</source>
        <translation>No calback</translation>
    </message>
    <message>
        <source>No base</source>
        <translation>No base</translation>
    </message>
    <message>
        <source>Series labels</source>
        <translation>Series labels</translation>
    </message>
    <message>
        <source>No base series</source>
        <translation>No base series</translation>
    </message>
    <message>
        <source>Incorrect</source>
        <translation>Incorrect</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Not installed</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Undefined</translation>
    </message>
</context>
<context>
    <name>MTS5DazovFonts</name>
    <message>
        <source>Font %1</source>
        <translation>Font %1</translation>
    </message>
</context>
<context>
    <name>MTS5DazovFontsModel</name>
    <message>
        <source>NN</source>
        <translation>NN</translation>
    </message>
    <message>
        <source>Font name</source>
        <translation>Font name</translation>
    </message>
    <message>
        <source>Dazov number</source>
        <translation>Dazov number</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>&lt;b&gt;Type:&lt;/b&gt; &lt;i&gt;%1&lt;/i&gt;.&lt;br&gt;&lt;b&gt;Description:&lt;/b&gt; %2</source>
        <translation>&lt;b&gt;Type:&lt;/b&gt; &lt;i&gt;%1&lt;/i&gt;.&lt;br&gt;&lt;b&gt;Description:&lt;/b&gt; %2</translation>
    </message>
</context>
<context>
    <name>VEzDriver</name>
    <message>
        <source>The file is not a regular file!</source>
        <translation>The file is not a regular file!</translation>
    </message>
    <message>
        <source>The file is empty!</source>
        <translation>The file is empty!</translation>
    </message>
    <message>
        <source>The file size does not fit the transfer!</source>
        <translation>The file size does not fit the transfer!</translation>
    </message>
    <message>
        <source>The file is not a BMP image!</source>
        <translation>The file is not a BMP image!</translation>
    </message>
    <message>
        <source>The font code is not a font&apos;s download command!</source>
        <translation>The font code is not a font&apos;s download command!</translation>
    </message>
</context>
</TS>
