<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>MDownloadFunction</name>
    <message>
        <source>No errors</source>
        <translation>No errors</translation>
    </message>
    <message>
        <source>Download timed out: not finished in %1 ms.</source>
        <translation>Download timed out: not finished in %1 ms.</translation>
    </message>
    <message>
        <source>Bad URL</source>
        <translation>Bad URL</translation>
    </message>
    <message>
        <source>Bad file name in URL</source>
        <translation>Bad file name in URL</translation>
    </message>
    <message>
        <source>Download refused: another download of this object is running.</source>
        <translation>Download refused: another download of this object is running.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Download canceled.</translation>
    </message>
    <message>
        <source>Download timed out: no data for %1 ms.</source>
        <translation>Download timed out: no data for %1 ms.</translation>
    </message>
    <message>
        <source>Download too slow: less than %1 bytes in %2 ms.</source>
        <translation>Download too slow: less than %1 bytes in %2 ms.</translation>
    </message>
    <message>
        <source>Download failed: %1 (code: %2).</source>
        <translation>Download failed: %1 (code: %2).</translation>
    </message>
    <message>
        <source>Download success</source>
        <translation>Download success</translation>
    </message>
    <message>
        <source>Redirect disabled: %1 (code: %2).</source>
        <translation>Redirect disabled: %1 (code: %2).</translation>
    </message>
    <message>
        <source>the reply holds no whole file: %1</source>
        <translation>the reply holds no whole file: %1</translation>
    </message>
    <message>
        <source>the body is encoded as %1, which was not asked for</source>
        <translation>the body is encoded as %1, which was not asked for</translation>
    </message>
    <message>
        <source>Content-Length headers disagree: %1</source>
        <translation>Content-Length headers disagree: %1</translation>
    </message>
    <message>
        <source>%1 of %2 bytes received</source>
        <translation>%1 of %2 bytes received</translation>
    </message>
    <message>
        <source>Unable to write the file %1: %2</source>
        <translation>Unable to write the file %1: %2</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred: %1</source>
        <translation>One or more SSL errors has occurred: %1</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2</source>
        <translation>Unable to save the file %1: %2</translation>
    </message>
    <message>
        <source>Too many redirects</source>
        <translation>Too many redirects</translation>
    </message>
    <message>
        <source>Redirect refused: %1</source>
        <translation>Redirect refused: %1</translation>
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
    <name>MWiFi</name>
    <message>
        <source>WiFi inactive</source>
        <translation>WiFi inactive</translation>
    </message>
    <message>
        <source>WiFi disconnected</source>
        <translation>WiFi disconnected</translation>
    </message>
    <message>
        <source>WiFi interface disabled</source>
        <translation>WiFi interface disabled</translation>
    </message>
    <message>
        <source>WiFi scanning...</source>
        <translation>WiFi scanning...</translation>
    </message>
    <message>
        <source>WiFi associating...</source>
        <translation>WiFi associating...</translation>
    </message>
    <message>
        <source>WiFi handshake...</source>
        <translation>WiFi handshake...</translation>
    </message>
    <message>
        <source>WiFi associated</source>
        <translation>WiFi associated</translation>
    </message>
    <message>
        <source>WiFi connected</source>
        <translation>WiFi connected</translation>
    </message>
    <message>
        <source>WiFi state unknown.</source>
        <translation>WiFi state unknown.</translation>
    </message>
    <message>
        <source>Error run WPA manager</source>
        <translation>Error run WPA manager</translation>
    </message>
    <message>
        <source>WiFi manager not running</source>
        <translation>WiFi manager not running</translation>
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
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>Being in transaction mode or no clear daily report</source>
        <translation>Being in transaction mode or no clear daily report</translation>
    </message>
    <message>
        <source>Wrong main board number(wrong program ERR2)</source>
        <translation>Wrong main board number(wrong program ERR2)</translation>
    </message>
    <message>
        <source>(Update Erro ERR3) Check sum error in updating 8K program.</source>
        <translation>(Update Erro ERR3) Check sum error in updating 8K program.</translation>
    </message>
    <message>
        <source>(Update Erro ERR4) CHECK SUM ERROR in the program</source>
        <translation>(Update Erro ERR4) CHECK SUM ERROR in the program</translation>
    </message>
    <message>
        <source>Failed to download the program</source>
        <translation>Failed to download the program</translation>
    </message>
    <message>
        <source>Being in transaction mode or Being in turn-off mode</source>
        <translation>Being in transaction mode or Being in turn-off mode</translation>
    </message>
    <message>
        <source>Downloading data lenght is over lenght(address overflow)</source>
        <translation>Downloading data lenght is over lenght(address overflow)</translation>
    </message>
    <message>
        <source>Structure error</source>
        <translation>Structure error</translation>
    </message>
    <message>
        <source>Baud rate error</source>
        <translation>Baud rate error</translation>
    </message>
    <message>
        <source>Package NUMBER error</source>
        <translation>Package NUMBER error</translation>
    </message>
    <message>
        <source>Nandflash is not inserted</source>
        <translation>Nandflash is not inserted</translation>
    </message>
    <message>
        <source>No this function</source>
        <translation>No this function</translation>
    </message>
    <message>
        <source>Command error</source>
        <translation>Command error</translation>
    </message>
    <message>
        <source>Old key board(Remark: download the customized keyboard)</source>
        <translation>Old key board(Remark: download the customized keyboard)</translation>
    </message>
    <message>
        <source>Wrong title in head message</source>
        <translation>Wrong title in head message</translation>
    </message>
    <message>
        <source>Operation failed(Remark: Failed operation in cash register)</source>
        <translation>Operation failed(Remark: Failed operation in cash register)</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Printing</translation>
    </message>
    <message>
        <source>Not the same continuous data</source>
        <translation>Not the same continuous data</translation>
    </message>
    <message>
        <source>Wrong data</source>
        <translation>Wrong data</translation>
    </message>
    <message>
        <source>Setting time error</source>
        <translation>Setting time error</translation>
    </message>
    <message>
        <source>Setting date error</source>
        <translation>Setting date error</translation>
    </message>
    <message>
        <source>Fail to write data</source>
        <translation>Fail to write data</translation>
    </message>
    <message>
        <source>No room</source>
        <translation>No room</translation>
    </message>
    <message>
        <source>No paper</source>
        <translation>No paper</translation>
    </message>
    <message>
        <source>Label not taken</source>
        <translation>Label not taken</translation>
    </message>
    <message>
        <source>Printer cover is open</source>
        <translation>Printer cover is open</translation>
    </message>
    <message>
        <source>Online download the PLU</source>
        <translation>Online download the PLU</translation>
    </message>
    <message>
        <source>Label not exist</source>
        <translation>Label not exist</translation>
    </message>
    <message>
        <source>SD is busy</source>
        <translation>SD is busy</translation>
    </message>
    <message>
        <source>(1) A hard error occured in the low level disk I/O layer</source>
        <translation>(1) A hard error occured in the low level disk I/O layer</translation>
    </message>
    <message>
        <source>(2) Assertion failed</source>
        <translation>(2) Assertion failed</translation>
    </message>
    <message>
        <source>(3) The physical drive cannot work</source>
        <translation>(3) The physical drive cannot work</translation>
    </message>
    <message>
        <source>(4) Could not find the file</source>
        <translation>(4) Could not find the file</translation>
    </message>
    <message>
        <source>(5) Could not find the path</source>
        <translation>(5) Could not find the path</translation>
    </message>
    <message>
        <source>(6) The path name format is invalid</source>
        <translation>(6) The path name format is invalid</translation>
    </message>
    <message>
        <source>(7) Acces denied due to prohibited access or directory full</source>
        <translation>(7) Acces denied due to prohibited access or directory full</translation>
    </message>
    <message>
        <source>(8) Acces denied due to prohibited access</source>
        <translation>(8) Acces denied due to prohibited access</translation>
    </message>
    <message>
        <source>(9) The file/directory object is invalid</source>
        <translation>(9) The file/directory object is invalid</translation>
    </message>
    <message>
        <source>(10) The physical drive is write protected</source>
        <translation>(10) The physical drive is write protected</translation>
    </message>
    <message>
        <source>(11) The logical drive number is invalid</source>
        <translation>(11) The logical drive number is invalid</translation>
    </message>
    <message>
        <source>(12) The volume has no work area</source>
        <translation>(12) The volume has no work area</translation>
    </message>
    <message>
        <source>(13) There is no valid FAT volume</source>
        <translation>(13) There is no valid FAT volume</translation>
    </message>
    <message>
        <source>(14) The f_mkfs() aborted due to any parameter error</source>
        <translation>(14) The f_mkfs() aborted due to any parameter error</translation>
    </message>
    <message>
        <source>(15) Could not get a grant to access the volume within defined period</source>
        <translation>(15) Could not get a grant to access the volume within defined period</translation>
    </message>
    <message>
        <source>(16) The operation is rejected according to the file shareing policy</source>
        <translation>(16) The operation is rejected according to the file shareing policy</translation>
    </message>
    <message>
        <source>(17) LFN working buffer could not be allocated</source>
        <translation>(17) LFN working buffer could not be allocated</translation>
    </message>
    <message>
        <source>(18) Number of open files &gt; _FS_SHARE</source>
        <translation>(18) Number of open files &gt; _FS_SHARE</translation>
    </message>
    <message>
        <source>(19) Given parameter is invalid</source>
        <translation>(19) Given parameter is invalid</translation>
    </message>
    <message>
        <source>Write download data failed!</source>
        <translation>Write download data failed!</translation>
    </message>
    <message>
        <source>Open file error!</source>
        <translation>Open file error!</translation>
    </message>
    <message>
        <source>Data CRC error!</source>
        <translation>Data CRC error!</translation>
    </message>
    <message>
        <source>Packet data error!</source>
        <translation>Packet data error!</translation>
    </message>
    <message>
        <source>Parser is busy now!</source>
        <translation>Parser is busy now!</translation>
    </message>
    <message>
        <source>COM port data read failed!</source>
        <translation>COM port data read failed!</translation>
    </message>
    <message>
        <source>COM port data send failed!</source>
        <translation>COM port data send failed!</translation>
    </message>
    <message>
        <source>COM device is not ready!</source>
        <translation>COM device is not ready!</translation>
    </message>
    <message>
        <source>Answer command timeout!</source>
        <translation>Answer command timeout!</translation>
    </message>
    <message>
        <source>Line in use by another program</source>
        <translation>Line in use by another program</translation>
    </message>
    <message>
        <source>No error.</source>
        <translation>No error.</translation>
    </message>
    <message>
        <source>Error code not found.</source>
        <translation>Error code not found.</translation>
    </message>
</context>
</TS>
