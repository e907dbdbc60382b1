<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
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
        <translation>Неизвестно</translation>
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
        <translation>50 г</translation>
    </message>
    <message>
        <source>g</source>
        <translation>г</translation>
    </message>
    <message>
        <source>10 g</source>
        <translation>10 г</translation>
    </message>
    <message>
        <source>100 g</source>
        <translation>100 г</translation>
    </message>
    <message>
        <source>Kg</source>
        <translation>Кг</translation>
    </message>
    <message>
        <source>Oz</source>
        <translation>Унц</translation>
    </message>
    <message>
        <source>Lb</source>
        <translation>Фунт</translation>
    </message>
    <message>
        <source>500 g</source>
        <translation>500 г</translation>
    </message>
    <message>
        <source>600 g</source>
        <translation>600 г</translation>
    </message>
    <message>
        <source>pcs g</source>
        <translation>шт г</translation>
    </message>
    <message>
        <source>pcs kg</source>
        <translation>шт кг</translation>
    </message>
    <message>
        <source>pcs oz</source>
        <translation>шт унц</translation>
    </message>
    <message>
        <source>pcs lb</source>
        <translation>шт фунт</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Не определено</translation>
    </message>
</context>
<context>
    <name>MTS5Cassete</name>
    <message>
        <source>Labels</source>
        <translation>Этикетки</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Лента</translation>
    </message>
    <message>
        <source>No base</source>
        <translation>Без подложки</translation>
    </message>
    <message>
        <source>Incorrect</source>
        <translation>Неверная</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Не установлена</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Не определено</translation>
    </message>
</context>
<context>
    <name>MTS5Label</name>
    <message>
        <source>Labels</source>
        <translation>Этикетки</translation>
    </message>
    <message>
        <source>Series</source>
        <translation>Лента</translation>
    </message>
    <message>
        <source>No calback</source>
        <translation>Без возврата</translation>
    </message>
    <message>
        <source>No base</source>
        <translation>Без подложки</translation>
    </message>
    <message>
        <source>Series labels</source>
        <translation>Этикетки на ленте</translation>
    </message>
    <message>
        <source>No base series</source>
        <translation>Лента без подложки</translation>
    </message>
    <message>
        <source>Incorrect</source>
        <translation>Неверный</translation>
    </message>
    <message>
        <source>Not installed</source>
        <translation>Не установлен</translation>
    </message>
    <message>
        <source>Undefined</source>
        <translation>Не определено</translation>
    </message>
</context>
<context>
    <name>MTS5DazovFonts</name>
    <message>
        <source>Font %1</source>
        <translation>Шрифт %1</translation>
    </message>
</context>
<context>
    <name>MTS5DazovFontsModel</name>
    <message>
        <source>NN</source>
        <translation>№</translation>
    </message>
    <message>
        <source>Font name</source>
        <translation>Название шрифта</translation>
    </message>
    <message>
        <source>Dazov number</source>
        <translation>Номер Dazov</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Описание</translation>
    </message>
    <message>
        <source>&lt;b&gt;Type:&lt;/b&gt; &lt;i&gt;%1&lt;/i&gt;.&lt;br&gt;&lt;b&gt;Description:&lt;/b&gt; %2</source>
        <translation>&lt;b&gt;Тип:&lt;/b&gt; &lt;i&gt;%1&lt;/i&gt;.&lt;br&gt;&lt;b&gt;Описание:&lt;/b&gt; %2</translation>
    </message>
</context>
<context>
    <name>VEzDriver</name>
    <message>
        <source>The file is not a regular file!</source>
        <translation>Файл не является обычным файлом!</translation>
    </message>
    <message>
        <source>The file is empty!</source>
        <translation>Файл пуст!</translation>
    </message>
    <message>
        <source>The file size does not fit the transfer!</source>
        <translation>Размер файла не подходит для передачи!</translation>
    </message>
    <message>
        <source>The file is not a BMP image!</source>
        <translation>Файл не является изображением BMP!</translation>
    </message>
    <message>
        <source>The font code is not a font&apos;s download command!</source>
        <translation>Код шрифта не является командой загрузки шрифта!</translation>
    </message>
</context>
</TS>
