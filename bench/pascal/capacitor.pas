{ The bench's capacitor library in Object Pascal, twin of the C++ capacitor.dll. }
library capacitor;

{$mode delphi}

uses SysUtils, HostRecords, BenchModels;

const
  KKind = KCapacitor;
  KFile = 'capacitor.dll';

{$i ComponentLibrary.inc}
