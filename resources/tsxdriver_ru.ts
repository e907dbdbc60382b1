<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>MDownloadFunction</name>
    <message>
        <source>No errors</source>
        <translation>Ошибок нет</translation>
    </message>
    <message>
        <source>Download timed out: not finished in %1 ms.</source>
        <translation>Время загрузки истекло: загрузка не завершена за %1 мс.</translation>
    </message>
    <message>
        <source>Bad URL</source>
        <translation>Неверный URL</translation>
    </message>
    <message>
        <source>Bad file name in URL</source>
        <translation>Неверное имя файла в URL</translation>
    </message>
    <message>
        <source>Download refused: another download of this object is running.</source>
        <translation>Загрузка отклонена: этот объект уже загружается.</translation>
    </message>
    <message>
        <source>Download canceled.</source>
        <translation>Загрузка отменена.</translation>
    </message>
    <message>
        <source>Download timed out: no data for %1 ms.</source>
        <translation>Время загрузки истекло: нет данных в течение %1 мс.</translation>
    </message>
    <message>
        <source>Download too slow: less than %1 bytes in %2 ms.</source>
        <translation>Загрузка слишком медленная: меньше %1 байт за %2 мс.</translation>
    </message>
    <message>
        <source>Download failed: %1 (code: %2).</source>
        <translation>Ошибка загрузки: %1 (код: %2).</translation>
    </message>
    <message>
        <source>Download success</source>
        <translation>Загрузка выполнена</translation>
    </message>
    <message>
        <source>Redirect disabled: %1 (code: %2).</source>
        <translation>Перенаправление запрещено: %1 (код: %2).</translation>
    </message>
    <message>
        <source>the reply holds no whole file: %1</source>
        <translation>ответ не содержит файл целиком: %1</translation>
    </message>
    <message>
        <source>the body is encoded as %1, which was not asked for</source>
        <translation>тело ответа закодировано как %1, хотя это не запрашивалось</translation>
    </message>
    <message>
        <source>Content-Length headers disagree: %1</source>
        <translation>заголовки Content-Length не совпадают: %1</translation>
    </message>
    <message>
        <source>%1 of %2 bytes received</source>
        <translation>получено %1 из %2 байт</translation>
    </message>
    <message>
        <source>Unable to write the file %1: %2</source>
        <translation>Не удалось записать файл %1: %2</translation>
    </message>
    <message>
        <source>One or more SSL errors has occurred: %1</source>
        <translation>Произошли ошибки SSL: %1</translation>
    </message>
    <message>
        <source>Unable to save the file %1: %2</source>
        <translation>Не удалось сохранить файл %1: %2</translation>
    </message>
    <message>
        <source>Too many redirects</source>
        <translation>Слишком много перенаправлений</translation>
    </message>
    <message>
        <source>Redirect refused: %1</source>
        <translation>Перенаправление отклонено: %1</translation>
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
        <translation>Неизвестно</translation>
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
    <name>MWiFi</name>
    <message>
        <source>WiFi inactive</source>
        <translation>WiFi неактивен</translation>
    </message>
    <message>
        <source>WiFi disconnected</source>
        <translation>WiFi отключён</translation>
    </message>
    <message>
        <source>WiFi interface disabled</source>
        <translation>Интерфейс WiFi выключен</translation>
    </message>
    <message>
        <source>WiFi scanning...</source>
        <translation>WiFi: поиск сетей...</translation>
    </message>
    <message>
        <source>WiFi associating...</source>
        <translation>WiFi: подключение к точке доступа...</translation>
    </message>
    <message>
        <source>WiFi handshake...</source>
        <translation>WiFi: согласование ключей...</translation>
    </message>
    <message>
        <source>WiFi associated</source>
        <translation>WiFi: точка доступа подключена</translation>
    </message>
    <message>
        <source>WiFi connected</source>
        <translation>WiFi подключён</translation>
    </message>
    <message>
        <source>WiFi state unknown.</source>
        <translation>Состояние WiFi неизвестно.</translation>
    </message>
    <message>
        <source>Error run WPA manager</source>
        <translation>Ошибка запуска менеджера WPA</translation>
    </message>
    <message>
        <source>WiFi manager not running</source>
        <translation>Менеджер WiFi не запущен</translation>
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
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>Being in transaction mode or no clear daily report</source>
        <translation>Идёт операция или не закрыт дневной отчёт</translation>
    </message>
    <message>
        <source>Wrong main board number(wrong program ERR2)</source>
        <translation>Неверный номер основной платы (неверная программа, ERR2)</translation>
    </message>
    <message>
        <source>(Update Erro ERR3) Check sum error in updating 8K program.</source>
        <translation>(Ошибка обновления ERR3) Ошибка контрольной суммы при обновлении программы 8K.</translation>
    </message>
    <message>
        <source>(Update Erro ERR4) CHECK SUM ERROR in the program</source>
        <translation>(Ошибка обновления ERR4) Ошибка контрольной суммы программы</translation>
    </message>
    <message>
        <source>Failed to download the program</source>
        <translation>Не удалось загрузить программу</translation>
    </message>
    <message>
        <source>Being in transaction mode or Being in turn-off mode</source>
        <translation>Идёт операция или выполняется выключение</translation>
    </message>
    <message>
        <source>Downloading data lenght is over lenght(address overflow)</source>
        <translation>Длина загружаемых данных больше допустимой (переполнение адреса)</translation>
    </message>
    <message>
        <source>Structure error</source>
        <translation>Ошибка структуры</translation>
    </message>
    <message>
        <source>Baud rate error</source>
        <translation>Ошибка скорости обмена</translation>
    </message>
    <message>
        <source>Package NUMBER error</source>
        <translation>Ошибка номера пакета</translation>
    </message>
    <message>
        <source>Nandflash is not inserted</source>
        <translation>NAND-флеш-память не установлена</translation>
    </message>
    <message>
        <source>No this function</source>
        <translation>Функция не поддерживается</translation>
    </message>
    <message>
        <source>Command error</source>
        <translation>Ошибка команды</translation>
    </message>
    <message>
        <source>Old key board(Remark: download the customized keyboard)</source>
        <translation>Устаревшая клавиатура (загрузите пользовательскую раскладку клавиатуры)</translation>
    </message>
    <message>
        <source>Wrong title in head message</source>
        <translation>Неверный заголовок сообщения</translation>
    </message>
    <message>
        <source>Operation failed(Remark: Failed operation in cash register)</source>
        <translation>Операция не выполнена (ошибка операции кассового аппарата)</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Идёт печать</translation>
    </message>
    <message>
        <source>Not the same continuous data</source>
        <translation>Нарушена непрерывность данных</translation>
    </message>
    <message>
        <source>Wrong data</source>
        <translation>Неверные данные</translation>
    </message>
    <message>
        <source>Setting time error</source>
        <translation>Ошибка установки времени</translation>
    </message>
    <message>
        <source>Setting date error</source>
        <translation>Ошибка установки даты</translation>
    </message>
    <message>
        <source>Fail to write data</source>
        <translation>Не удалось записать данные</translation>
    </message>
    <message>
        <source>No room</source>
        <translation>Нет свободного места</translation>
    </message>
    <message>
        <source>No paper</source>
        <translation>Нет бумаги</translation>
    </message>
    <message>
        <source>Label not taken</source>
        <translation>Этикетка не снята</translation>
    </message>
    <message>
        <source>Printer cover is open</source>
        <translation>Открыта крышка принтера</translation>
    </message>
    <message>
        <source>Online download the PLU</source>
        <translation>Идёт загрузка PLU в режиме онлайн</translation>
    </message>
    <message>
        <source>Label not exist</source>
        <translation>Этикетка не найдена</translation>
    </message>
    <message>
        <source>SD is busy</source>
        <translation>SD-карта занята</translation>
    </message>
    <message>
        <source>(1) A hard error occured in the low level disk I/O layer</source>
        <translation>(1) Аппаратная ошибка на нижнем уровне дискового ввода-вывода</translation>
    </message>
    <message>
        <source>(2) Assertion failed</source>
        <translation>(2) Нарушено внутреннее условие</translation>
    </message>
    <message>
        <source>(3) The physical drive cannot work</source>
        <translation>(3) Физический накопитель не работает</translation>
    </message>
    <message>
        <source>(4) Could not find the file</source>
        <translation>(4) Файл не найден</translation>
    </message>
    <message>
        <source>(5) Could not find the path</source>
        <translation>(5) Путь не найден</translation>
    </message>
    <message>
        <source>(6) The path name format is invalid</source>
        <translation>(6) Неверный формат пути</translation>
    </message>
    <message>
        <source>(7) Acces denied due to prohibited access or directory full</source>
        <translation>(7) Доступ запрещён или каталог заполнен</translation>
    </message>
    <message>
        <source>(8) Acces denied due to prohibited access</source>
        <translation>(8) Доступ запрещён</translation>
    </message>
    <message>
        <source>(9) The file/directory object is invalid</source>
        <translation>(9) Недопустимый объект файла или каталога</translation>
    </message>
    <message>
        <source>(10) The physical drive is write protected</source>
        <translation>(10) Физический накопитель защищён от записи</translation>
    </message>
    <message>
        <source>(11) The logical drive number is invalid</source>
        <translation>(11) Неверный номер логического диска</translation>
    </message>
    <message>
        <source>(12) The volume has no work area</source>
        <translation>(12) У тома нет рабочей области</translation>
    </message>
    <message>
        <source>(13) There is no valid FAT volume</source>
        <translation>(13) Нет допустимого тома FAT</translation>
    </message>
    <message>
        <source>(14) The f_mkfs() aborted due to any parameter error</source>
        <translation>(14) f_mkfs() прервана из-за ошибки параметра</translation>
    </message>
    <message>
        <source>(15) Could not get a grant to access the volume within defined period</source>
        <translation>(15) Не удалось получить доступ к тому за отведённое время</translation>
    </message>
    <message>
        <source>(16) The operation is rejected according to the file shareing policy</source>
        <translation>(16) Операция отклонена правилами совместного доступа к файлам</translation>
    </message>
    <message>
        <source>(17) LFN working buffer could not be allocated</source>
        <translation>(17) Не удалось выделить рабочий буфер длинных имён (LFN)</translation>
    </message>
    <message>
        <source>(18) Number of open files &gt; _FS_SHARE</source>
        <translation>(18) Число открытых файлов больше _FS_SHARE</translation>
    </message>
    <message>
        <source>(19) Given parameter is invalid</source>
        <translation>(19) Недопустимый параметр</translation>
    </message>
    <message>
        <source>Write download data failed!</source>
        <translation>Не удалось записать загружаемые данные!</translation>
    </message>
    <message>
        <source>Open file error!</source>
        <translation>Ошибка открытия файла!</translation>
    </message>
    <message>
        <source>Data CRC error!</source>
        <translation>Ошибка CRC данных!</translation>
    </message>
    <message>
        <source>Packet data error!</source>
        <translation>Ошибка данных пакета!</translation>
    </message>
    <message>
        <source>Parser is busy now!</source>
        <translation>Анализатор протокола занят!</translation>
    </message>
    <message>
        <source>COM port data read failed!</source>
        <translation>Ошибка чтения данных из COM-порта!</translation>
    </message>
    <message>
        <source>COM port data send failed!</source>
        <translation>Ошибка передачи данных в COM-порт!</translation>
    </message>
    <message>
        <source>COM device is not ready!</source>
        <translation>COM-устройство не готово!</translation>
    </message>
    <message>
        <source>Answer command timeout!</source>
        <translation>Истекло время ожидания ответа на команду!</translation>
    </message>
    <message>
        <source>Line in use by another program</source>
        <translation>Линия занята другой программой</translation>
    </message>
    <message>
        <source>No error.</source>
        <translation>Ошибок нет.</translation>
    </message>
    <message>
        <source>Error code not found.</source>
        <translation>Код ошибки не найден.</translation>
    </message>
</context>
</TS>
