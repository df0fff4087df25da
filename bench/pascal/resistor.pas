{ The bench's resistor library in Object Pascal, twin of the C++ resistor.dll. }
library resistor;

{$mode delphi}

uses SysUtils, HostRecords, BenchModels;

const
  KKind = KResistor;
  KFile = 'resistor.dll';

{$i ComponentLibrary.inc}
